#pragma once
// The Content-Security-Policy the page is served with: scripts only its own
// files and the inline scripts of its entry (by hash), connections only to
// its own scheme and the vault's, so nothing a note holds can reach the web
// or run. Images, styles, fonts and media may also come over http and https,
// for the read mode's "Load remote images" and an HTML preview's "Load remote
// content" (which a preview's own policy holds back until the user asks).
#include <string>
#include <string_view>

namespace quorvane {

inline constexpr const char* kPageScheme = "quorvane";

// The policy for the page whose entry is `index_html`. The same when the
// window is driven by WebKitWebDriver for tests: the driver runs its scripts
// without the page evaluating strings, so no 'unsafe-eval' is ever needed.
std::string page_content_security_policy(std::string_view index_html);

}  // namespace quorvane
