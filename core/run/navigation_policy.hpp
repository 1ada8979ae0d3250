#pragma once
// What the window does when something asks to navigate the web view or one
// of its frames, or to open a window: load it, refuse it, or refuse it and
// hand the address to the system browser. The page is one document for the
// whole run, so after its first load nothing replaces it, whatever the
// address; plain logic, kept apart from WebKit so the rules can be tested.
#include <string_view>

namespace quorvane {

enum class NavigationTarget { View, NewWindow };
enum class NavigationVerdict { Load, Refuse, OpenOutside };

struct NavigationRequest {
    NavigationTarget target = NavigationTarget::View;
    std::string_view uri;
    bool page_loaded = false;   // the page's first load has committed
    bool by_link = false;       // a click on a link or a form, not a script or a frame's own document
    bool user_gesture = false;  // the user clicked or pressed something for it
};

NavigationVerdict decide_navigation(const NavigationRequest& request);

}  // namespace quorvane
