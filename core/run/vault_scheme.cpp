/*
 * Turns the path of a vault address into a file on disk and picks the content type to serve it
 * with. A request path is unescaped first, then required to be absolute, then compared with the
 * root in normalised form, so the checks see the decoded path. The content type depends on the
 * name alone; neither function opens the file.
 */
#include "run/vault_scheme.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "vault/paths.hpp"

namespace quorvane {

Result<fs::path> vault_file_for_request(const fs::path& root, std::string_view encoded_path) {
    // The view need not end in NUL, which GLib's C string needs, hence the copy.
    const std::string encoded(encoded_path);
    // NULL for a malformed escape or an escaped NUL.
    std::unique_ptr<char, decltype(&g_free)> decoded(g_uri_unescape_string(encoded.c_str(), nullptr), &g_free);
    if (!decoded) return fail("Malformed file address");
    const fs::path path(decoded.get());
    if (!path.is_absolute()) return fail("Not an absolute path");
    const fs::path file = normalize(path);
    const fs::path base = normalize(root);
    // The root itself is refused too: for a root of /v, "/v" fails and "/v/a.png" passes.
    if (file == base || !within(file, base)) return fail(ErrorKind::Escapes, kPathEscapes);
    return file;
}

std::string content_type_for(const fs::path& name) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},    {".json", "application/json"},
        {".svg", "image/svg+xml"},              {".png", "image/png"},
        {".jpg", "image/jpeg"},                 {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},                  {".webp", "image/webp"},
        {".avif", "image/avif"},                {".bmp", "image/bmp"},
        {".ico", "image/x-icon"},               {".tif", "image/tiff"},
        {".tiff", "image/tiff"},                {".woff", "font/woff"},
        {".woff2", "font/woff2"},               {".ttf", "font/ttf"},
        {".otf", "font/otf"},                   {".wasm", "application/wasm"},
        {".txt", "text/plain; charset=utf-8"},  {".md", "text/markdown; charset=utf-8"},
        {".map", "application/json"},
    };
    // Only the last suffix counts, dot included: "a.min.js" gives ".js". A file named just ".html"
    // has no extension and ends up as octet-stream.
    std::string extension = name.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The table is in lower case, so "A.PNG" matches only because of the lowering above.
    for (const auto& [ext, type] : kTypes) {
        if (extension == ext) return type;
    }
    return "application/octet-stream";
}

}  // namespace quorvane
