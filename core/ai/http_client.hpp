#pragma once
// A small HTTPS client over one libcurl easy handle. One client serves one
// command call (several requests when a listing is paged) and then goes.
//
// TLS peer and host verification are always on. Besides the system store,
// the client trusts what the user pointed OpenSSL's usual variables at:
// SSL_CERT_FILE (a bundle of PEM certificates) and SSL_CERT_DIR (a hashed
// certificate folder). libcurl does not read them itself, so the client
// hands them over as its CA file and CA folder.
//
// Every request has a time limit: a server that keeps the connection open
// and never answers must not keep a command waiting forever. A request can
// also be stopped from another thread (CancelSignal): the transfer runs on a
// libcurl multi handle whose wait the signal interrupts, so the connection
// closes at once, and a stop that comes first keeps it from connecting.
// Bodies can be bounded, counted as they arrive.
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace quorvane {

class CancelSignal;

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpRequest {
    enum class Method { Get, Post };
    Method method = Method::Get;
    std::string url;
    std::vector<HttpHeader> headers;
    std::string body;  // sent for Post only
    // The whole exchange, connecting included, ends after this long.
    std::chrono::milliseconds time_limit = std::chrono::minutes(5);
    // Connecting (name look-up and TLS included) ends after this long, or
    // after time_limit when that is shorter.
    std::chrono::milliseconds connect_limit = std::chrono::seconds(30);
    // Set from elsewhere, it ends the request at once; null: nothing stops it.
    CancelSignal* cancel = nullptr;
    // A reply body longer than this many bytes is not read on (0: no bound).
    // A larger length declared in the headers fails before the body comes.
    std::size_t max_body_bytes = 0;
};

struct HttpResponse {
    long status = 0;
    std::string content_type;  // as the server sent it; empty when absent
    std::string body;          // raw bytes, not yet decoded
};

struct HttpFailure {
    enum class Kind {
        Other,      // no connection, name resolution, TLS, a broken reply...
        NotReached, // connecting took longer than its limit
        NoAnswer,   // connected, but the reply did not come in time
        Cancelled,  // stopped through its CancelSignal
        TooLarge,   // the body is longer than max_body_bytes
    };
    Kind kind = Kind::Other;
    std::string message;  // libcurl's description, or a plain sentence for a time-out
    std::chrono::milliseconds waited{0};  // for a time-out: the limit that ran out
};

// "300 milliseconds", "2 seconds", "a minute", "5 minutes": the whole unit
// that states `duration` exactly, for sentences the user reads.
std::string duration_words(std::chrono::milliseconds duration);

class HttpClient {
public:
    // Fails only when libcurl cannot make a handle.
    static Result<HttpClient> create();

    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    // Sends the request and reads the whole reply. Fails when nothing usable
    // came back, with libcurl's description (no connection, name resolution,
    // TLS, a header value that cannot be sent, a broken reply) or, when a
    // limit ran out, with which one and how long it was.
    std::expected<HttpResponse, HttpFailure> send(const HttpRequest& request);

private:
    struct Handle;
    explicit HttpClient(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

}  // namespace quorvane
