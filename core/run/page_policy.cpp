/*
 * Builds the page's policy text from its entry document. The inline scripts are cut out of the
 * HTML, each is hashed, and the hashes join the page's own scheme in script-src. The hashes come
 * from the document passed in, so that must be the very text that is served.
 */
#include "run/page_policy.hpp"

#include <glib.h>

#include <cctype>
#include <string>
#include <vector>

#include "run/vault_scheme.hpp"

namespace quorvane {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The bodies of the entry's inline scripts (those without a src), as written.
std::vector<std::string_view> inline_scripts(std::string_view html) {
    std::vector<std::string_view> scripts;
    // Folding goes byte by byte and keeps the length, so an offset found here is valid in html as
    // well.
    const std::string folded = lower(html);
    std::size_t at = 0;
    while ((at = folded.find("<script", at)) != std::string::npos) {
        const std::size_t tag_end = folded.find('>', at);
        if (tag_end == std::string::npos) break;
        const std::size_t close = folded.find("</script", tag_end);
        if (close == std::string::npos) break;
        const std::string_view tag(folded.data() + at, tag_end - at);
        // For "<script>a()</script>", tag_end is 7 and close is 11, so the body is the 3 bytes
        // from offset 8. It is cut from html, not the folded copy, because the hash must match the
        // script's exact bytes.
        if (tag.find(" src") == std::string_view::npos) scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
        at = close;
    }
    return scripts;
}

// The single quotes belong to the policy's syntax for a hash source. The 32 digest bytes become 44
// base64 characters.
std::string sha256_source(std::string_view script) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(script.data()), static_cast<gssize>(script.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    gchar* encoded = g_base64_encode(digest, length);
    std::string source = "'sha256-" + std::string(encoded) + "'";
    g_free(encoded);
    return source;
}

}  // namespace

// With default-src 'none', a kind of load that no directive here covers is refused.
std::string page_content_security_policy(std::string_view index_html) {
    const std::string own = std::string(kPageScheme) + ":";
    const std::string vault = std::string(kVaultScheme) + ":";
    std::string scripts = own;
    for (const auto script : inline_scripts(index_html)) scripts += " " + sha256_source(script);
    return "default-src 'none'; script-src " + scripts + "; worker-src " + own + " blob:; connect-src " + own + " " + vault +
           "; img-src " + own + " " + vault + " data: blob: http: https:; media-src " + own + " " + vault +
           " data: blob: http: https:; font-src " + own + " " + vault + " data: http: https:; style-src " + own +
           " 'unsafe-inline' http: https:" +
           // A preview's links navigate its frame: they must reach the window's own rules, which load
           // none of them there and hand web and mail addresses to the system browser.
           "; frame-src " + own + " about: http: https: mailto:; object-src 'none'; base-uri " + own + "; form-action 'none'";
}

}  // namespace quorvane
