/*
 * Serves two URI schemes to the web view: the page's files from resources built into the program,
 * and the current vault's files from disk. Each handler checks the address, finds the content and
 * ends the request exactly once, with a response or an error. Both kinds of success meet in
 * finish_with_stream, which sets the type and headers. The vault handler asks the shared vault
 * state for its root on each request, so it holds no root of its own.
 */
#include "run/scheme_handlers.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>
#include <sys/stat.h>

#include <string>

#include "run/gobject_ptr.hpp"
#include "run/vault_scheme.hpp"
#include "vault/file_ops.hpp"
#include "vault/paths.hpp"
#include "vault/vault_dir.hpp"

namespace quorvane {

namespace {

constexpr const char* kResourceRoot = "/com/quorvane/app/ui";

// A policy left empty sends no Content-Security-Policy header; cross_origin lets pages of another
// origin read the answer.
void finish_with_stream(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size, const std::string& type,
                        bool cross_origin, const std::string& policy = {}) {
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream, size));
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    // The header too: fetch() does not see the content type set above.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    // Vault files can change on disk between requests, so no answer may be kept and reused.
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (cross_origin) soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    if (!policy.empty()) soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The stream reads from the same bytes, so their size is the exact length of the response.
void finish_with_bytes(WebKitURISchemeRequest* request, GBytes* bytes, const std::string& type, bool cross_origin,
                       const std::string& policy = {}) {
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    finish_with_stream(request, stream.get(), static_cast<gint64>(g_bytes_get_size(bytes)), type, cross_origin, policy);
}

// The GError is made and freed here; callers must return straight after, since the request is
// finished.
void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& message) {
    GError* error = g_error_new_literal(G_IO_ERROR, code, message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// Decodes the path before checking it, then looks it up below kResourceRoot: "/index.html" becomes
// "/com/quorvane/app/ui/index.html".
void serve_page_file(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/index.html";
    // Only our own host name serves the page.
    const gchar* uri = webkit_uri_scheme_request_get_uri(request);
    if (!g_str_has_prefix(uri, "quorvane://app/")) {
        finish_with_error(request, G_IO_ERROR_PERMISSION_DENIED, "Unknown page host");
        return;
    }
    GCharPtr decoded(g_uri_unescape_string(path.c_str(), nullptr));
    // Checked on the decoded text, so "%2e%2e" is caught like "..". The unescaping gives null for
    // a malformed escape or an encoded NUL, hence the test before the string is built.
    if (!decoded || std::string(decoded.get()).find("..") != std::string::npos) {
        finish_with_error(request, G_IO_ERROR_INVALID_ARGUMENT, "Bad page path");
        return;
    }
    const std::string resource = std::string(kResourceRoot) + decoded.get();
    // Returns a reference that this function owns, released after the response is finished; null
    // means there is no such resource.
    GBytes* bytes = g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) {
        finish_with_error(request, G_IO_ERROR_NOT_FOUND, "Not found: " + std::string(decoded.get()));
        return;
    }
    std::string policy;
    // The policy is worked out from the same bytes that are sent, so its script hashes match them.
    // Other page files go out without one.
    if (std::string_view(decoded.get()) == "/index.html") {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        policy = page_content_security_policy(std::string_view(data, size));
    }
    finish_with_bytes(request, bytes, content_type_for(decoded.get()), false, policy);
    g_bytes_unref(bytes);
}

void serve_vault_file(WebKitURISchemeRequest* request, gpointer data) {
    const auto* state = static_cast<const VaultState*>(data);
    const auto root = state->root_of();
    if (!root) {
        finish_with_error(request, G_IO_ERROR_FAILED, root.error().message);
        return;
    }
    // Read the raw path from the URI: get_path may already be decoded.
    GUri* parsed = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
    if (!parsed) {
        finish_with_error(request, G_IO_ERROR_INVALID_ARGUMENT, "Malformed file address");
        return;
    }
    // Copied into a string because the path belongs to the parsed URI, which is released next.
    const std::string raw_path = g_uri_get_path(parsed);
    g_uri_unref(parsed);
    const auto file = vault_file_for_request(*root, raw_path);
    if (!file) {
        finish_with_error(request, G_IO_ERROR_PERMISSION_DENIED, file.error().message);
        return;
    }
    // Through the vault's folder like every file command: links that lead out
    // are refused, pipes and devices never opened for reading (no blocking),
    // and the file is streamed, not read whole.
    auto dir = VaultDir::open(*root);
    // The opener takes a path relative to the vault: with root "/v", the file "/v/a/b.png" becomes
    // "a/b.png". O_NONBLOCK keeps the open from waiting on a pipe without a writer. If the folder
    // itself fails to open, its error is carried into fd, so one check below covers both.
    auto fd = dir ? dir->open_item(file->lexically_relative(normalize(*root)).native(), O_RDONLY | O_NONBLOCK | O_NOCTTY)
                  : Result<Fd>(fail(dir.error()));
    if (!fd) {
        // A path leading out of the vault is reported as denied; every other failure to open
        // counts as not found.
        finish_with_error(request,
                          fd.error().kind == ErrorKind::Escapes ? G_IO_ERROR_PERMISSION_DENIED : G_IO_ERROR_NOT_FOUND,
                          fd.error().message);
        return;
    }
    struct stat st {};
    // Asked of the open descriptor, not the path, so the type and size belong to the very file
    // that is streamed, even if its name is replaced meanwhile.
    if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        finish_with_error(request, G_IO_ERROR_NOT_REGULAR_FILE, kNotRegularFile);
        return;
    }
    // release gives up the descriptor and TRUE makes the stream close it, so it has one owner and
    // is closed once.
    GObjectPtr<GInputStream> stream(g_unix_input_stream_new(fd->release(), TRUE));
    // The page has a different scheme and so a different origin; without the cross-origin header
    // its fetch could not read vault files.
    finish_with_stream(request, stream.get(), static_cast<gint64>(st.st_size), content_type_for(*file), true);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, kPageScheme, serve_page_file, nullptr, nullptr);
    // Secure (for crypto.randomUUID and the clipboard), but never "local":
    // a local scheme makes every Worker fail.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

// The context keeps a bare pointer to state, with no destroy callback, so state must outlive every
// request. The const_cast only fits the void* parameter: the handler reads it back as const.
void register_vault_scheme(WebKitWebContext* context, const VaultState& state) {
    webkit_web_context_register_uri_scheme(context, kVaultScheme, serve_vault_file,
                                           const_cast<VaultState*>(&state), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kVaultScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kVaultScheme);
}

}  // namespace quorvane
