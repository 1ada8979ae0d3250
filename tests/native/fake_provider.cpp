#include "fake_provider.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace quorvane::testing {

// The empty optional tells a header that was not sent from one sent with an empty value.
std::optional<std::string> Received::header(const std::string& name) const {
    const auto it = headers.find(name);
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

// A key may be repeated, as in a=1&a=2, so every value is collected; an absent key gives an empty
// list.
std::vector<std::string> Received::query_values(const std::string& key) const {
    std::vector<std::string> values;
    for (auto [it, end] = query.equal_range(key); it != end; ++it) values.push_back(it->second);
    return values;
}

FakeProvider::FakeProvider() {
    server_ = std::make_unique<httplib::Server>();
    start(false);
}

FakeProvider::FakeProvider(const std::filesystem::path& cert, const std::filesystem::path& key) {
    auto server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    // Thrown before start(), so no thread is running yet that would need joining.
    if (!server->is_valid()) throw std::runtime_error("the HTTPS server did not accept its certificate");
    server_ = std::move(server);
    start(true);
}

void FakeProvider::start(bool secure) {
    secure_ = secure;
    // A stalled request is answered at the end, to a client long gone;
    // writing there must fail, not end the test run.
    std::signal(SIGPIPE, SIG_IGN);
    // In seconds: an idle connection a client keeps open can hold a server thread only this long,
    // which bounds the wait when the server stops.
    server_->set_keep_alive_timeout(1);
    const auto handle = [this](const httplib::Request& request, httplib::Response& response) {
        Received seen{request.method, request.path, request.headers, request.params, request.body};
        Replier replier;
        {
            // The request is recorded before any stall, so received() shows it while its client is
            // still waiting. The wait gives up the mutex, and the replier is looked up afterwards,
            // so one set during the stall is used.
            std::unique_lock lock(mutex_);
            received_.push_back(seen);
            if (stalled_.contains(request.path)) released_cv_.wait(lock, [this] { return released_; });
            if (const auto it = repliers_.find(request.path); it != repliers_.end()) replier = it->second;
        }
        // The copied replier runs without the mutex, so it may itself call answer() or received()
        // without a deadlock.
        const Canned canned = replier ? replier(seen) : Canned{404, "no route", "text/plain"};
        response.status = canned.status;
        if (canned.chunked) {
            // The server asks for the pieces after this handler has returned and canned is gone,
            // so the lambda shares ownership of the body.
            auto body = std::make_shared<std::string>(canned.body);
            response.set_chunked_content_provider(canned.content_type, [body](std::size_t offset, httplib::DataSink& sink) {
                constexpr std::size_t kPiece = 256 * 1024;
                // A body of 614400 bytes goes out as 262144, 262144 and 90112; the next call has
                // offset 614400 and ends the reply. An empty body ends at the first call.
                if (offset >= body->size()) {
                    sink.done();
                    return true;
                }
                // False once the client has gone: the server stops sending.
                return sink.write(body->data() + offset, std::min(kPiece, body->size() - offset));
            });
            return;
        }
        response.body = canned.body;
        if (!canned.content_type.empty()) response.set_header("Content-Type", canned.content_type);
    };
    server_->Get(".*", handle);
    server_->Post(".*", handle);
    // Binding here, before the thread starts, means port_ is settled by the time the constructor
    // returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() before the loop runs would be lost and leave join() waiting.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeProvider::~FakeProvider() {
    {
        // The server's threads finish their requests before it stops.
        std::lock_guard lock(mutex_);
        // Set under the mutex so that a handler between testing released_ and falling asleep
        // cannot miss the notification. A handler still stalled would keep join() from returning.
        released_ = true;
    }
    released_cv_.notify_all();
    server_->stop();
    thread_.join();
}

std::string FakeProvider::base_url() const {
    return std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void FakeProvider::answer(const std::string& path, Replier replier) {
    std::lock_guard lock(mutex_);
    repliers_[path] = std::move(replier);
}

void FakeProvider::answer(const std::string& path, Canned canned) {
    answer(path, [canned](const Received&) { return canned; });
}

// Call this before the client sends, as a request checks the set once, on arrival.
void FakeProvider::stall(const std::string& path) {
    std::lock_guard lock(mutex_);
    stalled_.insert(path);
}

// Returns a copy, since server threads may append while the test reads.
std::vector<Received> FakeProvider::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

namespace {

// A listening socket on 127.0.0.1 with a port of the system's choice.
int listen_on_loopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port asks the system for a free one, which getsockname then writes back into
    // address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot listen on loopback");
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Bytes of the request so far hold its headers and the whole body.
bool request_complete(const std::string& bytes) {
    // If the blank line starts at byte 60 and Content-Length is 5, the request is complete at 60 +
    // 4 + 5 = 69 bytes. Without that header the body counts as empty, and a match beyond the blank
    // line is ignored because it belongs to the body.
    const auto end = bytes.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    std::size_t length = 0;
    const auto at = bytes.find("Content-Length: ");
    if (at != std::string::npos && at < end) length = std::stoul(bytes.substr(at + 16));
    return bytes.size() >= end + 4 + length;
}

}  // namespace

RawHttpCapture::RawHttpCapture(std::string reply) : reply_(std::move(reply)) {
    listen_fd_ = listen_on_loopback(port_);
    thread_ = std::thread([this] {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        char buffer[4096];
        while (!request_complete(request_)) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // A client that closes early or a read error ends the capture with whatever arrived so
            // far.
            if (n <= 0) break;
            request_.append(buffer, static_cast<std::size_t>(n));
        }
        (void)::write(fd, reply_.data(), reply_.size());
        ::close(fd);
    });
}

RawHttpCapture::~RawHttpCapture() {
    ::shutdown(listen_fd_, SHUT_RDWR);  // ends a wait in accept when nobody came
    if (thread_.joinable()) thread_.join();
    ::close(listen_fd_);
}

std::string RawHttpCapture::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string RawHttpCapture::request() {
    // Blocks until the one exchange is over, so a client must connect first. The join also orders
    // the thread's writes to request_ before this read, which is why no mutex is used; later calls
    // skip it.
    if (thread_.joinable()) thread_.join();
    return request_;
}

MutePeer::MutePeer() {
    listen_fd_ = listen_on_loopback(port_);
    thread_ = std::thread([this] {
        for (;;) {
            const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;  // shut down
            std::lock_guard lock(mutex_);
            // The descriptor stays open and is never read, so the client has a connection on which
            // no answer comes.
            accepted_.push_back(fd);
        }
    });
}

std::size_t MutePeer::accepted() const {
    std::lock_guard lock(mutex_);
    return accepted_.size();
}

bool MutePeer::wait_all_closed(std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Rebuilt on each pass so that connections accepted meanwhile count too. While none has
        // been accepted the answer is not yet true, and the loop waits on.
        std::vector<pollfd> polled;
        {
            std::lock_guard lock(mutex_);
            for (const int fd : accepted_) polled.push_back({fd, POLLRDHUP, 0});
        }
        if (!polled.empty() && ::poll(polled.data(), polled.size(), 0) >= 0 &&
            std::all_of(polled.begin(), polled.end(), [](const pollfd& p) { return (p.revents & (POLLRDHUP | POLLHUP)) != 0; })) {
            return true;
        }
        // Tested after the poll, so even a limit of zero looks once.
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

MutePeer::~MutePeer() {
    ::shutdown(listen_fd_, SHUT_RDWR);  // ends the wait in accept
    thread_.join();
    // The accepting thread has been joined, so the list can no longer change and needs no lock.
    for (const int fd : accepted_) ::close(fd);
    ::close(listen_fd_);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    // Copied before the variable is changed, as setenv may invalidate the pointer. If it was not
    // set, previous_ stays empty and the destructor removes the variable instead of leaving it
    // blank.
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

}  // namespace quorvane::testing
