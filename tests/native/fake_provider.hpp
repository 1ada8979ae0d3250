#pragma once
// Test helpers for the AI commands: a provider's API played by a real HTTP
// (or HTTPS) server on loopback, a raw listener that keeps the request bytes
// exactly as they crossed the wire, a peer that never says a word, and
// scoped environment variables.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::testing {

// One request as the server saw it.
struct Received {
    std::string method;
    std::string path;
    httplib::Headers headers;  // names compared ignoring case
    httplib::Params query;     // decoded
    std::string body;

    std::optional<std::string> header(const std::string& name) const;
    std::vector<std::string> query_values(const std::string& key) const;
};

struct Canned {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";  // empty: no Content-Type header
    // Sent in pieces with no declared length (chunked), as a stream comes.
    bool chunked = false;
};

using Replier = std::function<Canned(const Received&)>;

class FakeProvider {
public:
    // Plain HTTP on 127.0.0.1.
    FakeProvider();
    // HTTPS on 127.0.0.1 with this PEM certificate and key.
    FakeProvider(const std::filesystem::path& cert, const std::filesystem::path& key);
    ~FakeProvider();
    FakeProvider(const FakeProvider&) = delete;
    FakeProvider& operator=(const FakeProvider&) = delete;

    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
    std::string base_url() const;
    int port() const { return port_; }

    // How GET or POST requests to `path` are answered; unknown paths get 404.
    void answer(const std::string& path, Replier replier);
    void answer(const std::string& path, Canned canned);
    // Requests to `path` are read and recorded, then never answered: the
    // connection stays open until this server goes.
    void stall(const std::string& path);

    std::vector<Received> received() const;

private:
    void start(bool secure);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    bool secure_ = false;
    mutable std::mutex mutex_;
    std::condition_variable released_cv_;
    bool released_ = false;
    std::map<std::string, Replier> repliers_;
    std::set<std::string> stalled_;
    std::vector<Received> received_;
};

// Accepts TCP connections on 127.0.0.1 and never sends a byte, not even a
// TLS greeting; they stay open until the object goes.
class MutePeer {
public:
    MutePeer();
    ~MutePeer();
    MutePeer(const MutePeer&) = delete;
    MutePeer& operator=(const MutePeer&) = delete;

    int port() const { return port_; }

    std::size_t accepted() const;
    // Waits until at least one connection came and every one has been
    // closed by the other side; false when `limit` passed first.
    bool wait_all_closed(std::chrono::milliseconds limit) const;

private:
    int listen_fd_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<int> accepted_;
    std::thread thread_;
};

// Accepts one connection on 127.0.0.1, keeps the request's bytes, answers
// with `reply` (a whole HTTP response) and closes.
class RawHttpCapture {
public:
    explicit RawHttpCapture(std::string reply);
    ~RawHttpCapture();
    RawHttpCapture(const RawHttpCapture&) = delete;
    RawHttpCapture& operator=(const RawHttpCapture&) = delete;

    std::string base_url() const;
    // The request bytes; waits for the connection to be served.
    std::string request();

private:
    int listen_fd_ = -1;
    int port_ = 0;
    std::string reply_;
    std::string request_;
    std::thread thread_;
};

// Sets (or, with nullopt, removes) an environment variable for the life of
// the object, then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace quorvane::testing
