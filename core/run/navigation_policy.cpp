#include "run/navigation_policy.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace quorvane {

namespace {

constexpr std::string_view kPageOrigin = "quorvane://app/";
// The document a preview frame is given inline (its srcdoc attribute).
constexpr std::string_view kInlineFrameDocument = "about:srcdoc";

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The scheme in lower case, or "" when the address has none.
std::string scheme_of(std::string_view uri) {
    if (uri.empty() || !is_ascii_alpha(uri.front())) return {};
    const auto end = std::find_if_not(uri.begin(), uri.end(), [](char c) {
        return is_ascii_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
    if (end == uri.end() || *end != ':') return {};
    std::string scheme(uri.begin(), end);
    std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

bool is_outside_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

}  // namespace

NavigationVerdict decide_navigation(const NavigationRequest& request) {
    // Web and mail addresses belong to the system browser, and only when the
    // user asked: a page that sends itself somewhere opens nothing.
    if (is_outside_scheme(scheme_of(request.uri))) {
        return request.user_gesture ? NavigationVerdict::OpenOutside : NavigationVerdict::Refuse;
    }
    if (request.target == NavigationTarget::NewWindow) return NavigationVerdict::Refuse;
    // A preview frame showing the document it was given; a link that names
    // that address instead would empty the frame. WebKitGTK does not say
    // which frame asks, so a script of the page's own could still load it in
    // the view; notes bring no scripts into the page.
    if (request.uri == kInlineFrameDocument && !request.by_link) return NavigationVerdict::Load;
    if (!request.page_loaded && request.uri.starts_with(kPageOrigin)) return NavigationVerdict::Load;
    return NavigationVerdict::Refuse;
}

}  // namespace quorvane
