#include "ai/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "ai/cancel_signal.hpp"

namespace quorvane {

namespace {

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

// libcurl's global set-up is not safe to race; calls start on worker threads.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Header values go on the wire verbatim: a line break would end the header
// early and let the rest pass as headers of its own.
bool sendable_header_value(std::string_view value) {
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    }
    return true;
}

// The body as it arrives, counted against its bound.
struct BodySink {
    std::string* body;
    std::size_t limit;  // 0: none
    bool too_large = false;
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) {
    auto* sink = static_cast<BodySink*>(target);
    const std::size_t n = size * count;
    if (sink->limit != 0 && n > sink->limit - std::min(sink->limit, sink->body->size())) {
        sink->too_large = true;
        return 0;  // anything but n ends the transfer
    }
    sink->body->append(data, n);
    return n;
}

// An environment variable naming a path, or null when unset or empty.
const char* path_from_env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// libcurl reads 0 as "no limit"; a limit is always at least a millisecond.
long curl_millis(std::chrono::milliseconds limit) {
    return static_cast<long>(std::clamp<std::chrono::milliseconds::rep>(limit.count(), 1, LONG_MAX));
}

// Called once the connection is up (TLS included), new or reused, just
// before the request goes out: a time-out after this was the answer's.
int mark_connected(void* connected, char*, char*, int, int) {
    *static_cast<bool*>(connected) = true;
    return CURL_PREREQFUNC_OK;
}

HttpFailure other_failure(std::string message) { return {HttpFailure::Kind::Other, std::move(message), {}}; }
HttpFailure cancelled_failure() { return {HttpFailure::Kind::Cancelled, "The request was stopped", {}}; }

// The easy handle is part of the multi handle for one transfer; taking it
// out ends a transfer still running and closes its connection.
class Transfer {
public:
    Transfer(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy), added_(curl_multi_add_handle(multi, easy) == CURLM_OK) {}
    ~Transfer() {
        if (added_) curl_multi_remove_handle(multi_, easy_);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    bool added() const { return added_; }

private:
    CURLM* multi_;
    CURL* easy_;
    bool added_;
};

// The wake-up the signal may call, for as long as the transfer waits.
class HeldSignal {
public:
    explicit HeldSignal(CancelSignal* signal) : signal_(signal) {}
    ~HeldSignal() {
        if (signal_) signal_->release();
    }
    HeldSignal(const HeldSignal&) = delete;
    HeldSignal& operator=(const HeldSignal&) = delete;

private:
    CancelSignal* signal_;
};

Status append_header(HeaderList& list, const std::string& line) {
    curl_slist* head = curl_slist_append(list.get(), line.c_str());
    if (!head) return fail("Out of memory while preparing the request");
    (void)list.release();  // `head` is the same list, now one longer
    list.reset(head);
    return {};
}

}  // namespace

std::string duration_words(std::chrono::milliseconds duration) {
    const auto ms = duration.count();
    const auto counted = [](long long n, const char* one, const char* unit) {
        return n == 1 ? std::string(one) : std::to_string(n) + " " + unit;
    };
    if (ms > 0 && ms % 60000 == 0) return counted(ms / 60000, "a minute", "minutes");
    if (ms > 0 && ms % 1000 == 0) return counted(ms / 1000, "a second", "seconds");
    return counted(ms, "1 millisecond", "milliseconds");
}

struct HttpClient::Handle {
    std::unique_ptr<CURL, EasyCleanup> easy;
    // Keeps the connections between requests of one client, and lets a
    // stop interrupt the wait for the network.
    std::unique_ptr<CURLM, MultiCleanup> multi;
    char error[CURL_ERROR_SIZE] = {};
};

HttpClient::HttpClient(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpClient> HttpClient::create() {
    init_curl_once();
    auto handle = std::make_unique<Handle>();
    handle->easy.reset(curl_easy_init());
    handle->multi.reset(curl_multi_init());
    if (!handle->easy || !handle->multi) return fail("Could not start an HTTP client");
    return HttpClient(std::move(handle));
}

std::expected<HttpResponse, HttpFailure> HttpClient::send(const HttpRequest& request) {
    CURL* easy = handle_->easy.get();
    // Settings go; the open connections stay with the multi handle, so pages
    // of one listing share them.
    curl_easy_reset(easy);

    HeaderList headers;
    for (const auto& header : request.headers) {
        if (!sendable_header_value(header.value)) {
            return std::unexpected(
                other_failure("The value of header " + header.name + " holds a character that cannot be sent"));
        }
        if (auto added = append_header(headers, header.name + ": " + header.value); !added) {
            return std::unexpected(other_failure(added.error().message));
        }
    }
    // No "Expect: 100-continue" pause before larger bodies.
    if (auto added = append_header(headers, "Expect:"); !added) return std::unexpected(other_failure(added.error().message));

    const std::chrono::milliseconds connect_limit = std::min(request.connect_limit, request.time_limit);
    bool connected = false;

    HttpResponse response;
    handle_->error[0] = '\0';
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, handle_->error);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, curl_millis(request.time_limit));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, curl_millis(connect_limit));
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, mark_connected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &connected);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* file = path_from_env("SSL_CERT_FILE")) curl_easy_setopt(easy, CURLOPT_CAINFO, file);
    if (const char* dir = path_from_env("SSL_CERT_DIR")) curl_easy_setopt(easy, CURLOPT_CAPATH, dir);
    // Plain http is allowed to this computer only (see api_base_url); a proxy
    // in between would read the key.
    if (request.url.starts_with("http://")) curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    BodySink sink{&response.body, request.max_body_bytes};
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    if (request.max_body_bytes != 0) {
        // A larger Content-Length fails as soon as the headers are in.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
    }
    if (request.method == HttpRequest::Method::Post) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    CURLM* multi = handle_->multi.get();
    if (request.cancel && !request.cancel->hold([multi] { curl_multi_wakeup(multi); })) {
        return std::unexpected(cancelled_failure());  // stopped before it started: never connects
    }
    const HeldSignal held(request.cancel);
    const Transfer transfer(multi, easy);
    if (!transfer.added()) return std::unexpected(other_failure("Could not start the request"));
    CURLcode code = CURLE_OK;
    for (bool done = false; !done;) {
        int running = 0;
        if (const CURLMcode failed = curl_multi_perform(multi, &running); failed != CURLM_OK) {
            return std::unexpected(other_failure(curl_multi_strerror(failed)));
        }
        int left = 0;
        while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                code = message->data.result;
                done = true;
            }
        }
        if (done) break;
        // Leaving takes the transfer out of the multi handle, which closes its connection.
        if (request.cancel && request.cancel->cancelled()) return std::unexpected(cancelled_failure());
        // Returns when the network has something, the signal wakes it, or libcurl's own timers are due.
        if (const CURLMcode failed = curl_multi_poll(multi, nullptr, 0, 1000, nullptr); failed != CURLM_OK) {
            return std::unexpected(other_failure(curl_multi_strerror(failed)));
        }
    }
    if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        return std::unexpected(HttpFailure{HttpFailure::Kind::TooLarge, "The reply is larger than its bound", {}});
    }
    if (code == CURLE_OPERATION_TIMEDOUT) {
        if (!connected) {
            return std::unexpected(HttpFailure{HttpFailure::Kind::NotReached,
                                               "Could not reach the server within " + duration_words(connect_limit),
                                               connect_limit});
        }
        return std::unexpected(HttpFailure{HttpFailure::Kind::NoAnswer,
                                           "The server did not answer within " + duration_words(request.time_limit),
                                           request.time_limit});
    }
    if (code != CURLE_OK) {
        return std::unexpected(other_failure(handle_->error[0] ? handle_->error : curl_easy_strerror(code)));
    }

    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    const char* content_type = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &content_type);
    if (content_type) response.content_type = content_type;
    return response;
}

}  // namespace quorvane
