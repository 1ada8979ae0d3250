#pragma once
// A small HTTPS client over one libcurl easy handle. One client serves one
// command call (several requests when a listing is paged) and then goes.
//
// TLS peer and host verification are always on. Besides the system store,
// the client trusts what the user pointed OpenSSL's usual variables at:
// SSL_CERT_FILE (a bundle of PEM certificates) and SSL_CERT_DIR (a hashed
// certificate folder). libcurl does not read them itself, so the client
// hands them over as its CA file and CA folder.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vault/result.hpp"

namespace quorvane {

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
};

struct HttpResponse {
    long status = 0;
    std::string content_type;  // as the server sent it; empty when absent
    std::string body;          // raw bytes, not yet decoded
};

class HttpClient {
public:
    // Fails only when libcurl cannot make a handle.
    static Result<HttpClient> create();

    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    // Sends the request and reads the whole reply. Fails with libcurl's
    // description when nothing usable came back (no connection, name
    // resolution, TLS, a header value that cannot be sent, a broken reply).
    // No time-out: a call waits as long as the server takes.
    Result<HttpResponse> send(const HttpRequest& request);

private:
    struct Handle;
    explicit HttpClient(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

}  // namespace quorvane
