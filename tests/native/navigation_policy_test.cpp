/*
 * Holds tables of navigation requests, each with the verdict that decide_navigation must give:
 * load in place, refuse, or hand the address to the system. A row carries its own flags for what
 * has gone before, such as the page already being in, so it does not rely on the row above it. The
 * tests go from the application page to preview frames, then to web and mail links, and last to
 * requests for a new window.
 */
#include <gtest/gtest.h>

#include <string>

#include "run/navigation_policy.hpp"

namespace quorvane {
namespace {

using enum NavigationVerdict;
using enum NavigationTarget;

// In the tables a request is written as target, address and three flags. The first flag is what
// separates the first load from a reload; the second separates a followed link from a preview that
// happens to be built during a click.
struct Case {
    const char* what;
    NavigationRequest request;
    NavigationVerdict verdict;
};

// Comparing words instead of enum values lets a failed check print "refuse" rather than raw bytes.
std::string name_of(NavigationVerdict verdict) {
    switch (verdict) {
        case Load: return "load";
        case Refuse: return "refuse";
        case OpenOutside: return "open outside";
    }
    // An enum variable can hold a value outside its enumerators; without this line such a value
    // would run off the end of the function.
    return "?";
}

void expect_verdicts(const std::initializer_list<Case>& cases) {
    for (const auto& c : cases) {
        // The check is not fatal, so one wrong row does not hide the rows after it.
        EXPECT_EQ(name_of(decide_navigation(c.request)), name_of(c.verdict)) << c.what << " (" << c.request.uri << ")";
    }
}

TEST(NavigationPolicyTest, LoadsThePageOnceAndNothingInItsPlaceAfterwards) {
    // The first two rows differ in the first flag alone and get opposite verdicts. Scheme and host
    // both count: another host is refused even while the page is not yet in.
    expect_verdicts({
        {"the first load", {View, "quorvane://app/index.html", false, false, false}, Load},
        {"a reload", {View, "quorvane://app/index.html", true, false, false}, Refuse},
        {"the page with a query", {View, "quorvane://app/index.html?x=1", true, true, true}, Refuse},
        {"a relative link of a note", {View, "quorvane://app/other/page.md", true, true, true}, Refuse},
        {"the page under another host", {View, "quorvane://evil/index.html", false, false, false}, Refuse},
        {"another scheme before the page", {View, "file:///etc/passwd", false, false, false}, Refuse},
        {"a blank document", {View, "about:blank", true, false, false}, Refuse},
        {"a blob", {View, "blob:quorvane://app/5b0e", true, true, true}, Refuse},
        {"a data document", {View, "data:text/html,<p>x</p>", true, true, true}, Refuse},
        {"a vault file", {View, "quorvane-vault://localhost/home/me/notes/a.md", true, true, true}, Refuse},
        {"a local file", {View, "file:///home/me/notes/a.md", true, true, true}, Refuse},
        {"no address at all", {View, "", true, false, false}, Refuse},
    });
}

TEST(NavigationPolicyTest, PreviewFramesShowOnlyTheDocumentTheyWereGiven) {
    // The second flag decides for about:srcdoc. With flags true, false, true it loads although the
    // user is clicking; with all three true it is a followed link and is refused.
    expect_verdicts({
        {"a preview's inline document", {View, "about:srcdoc", true, false, false}, Load},
        {"a preview built as the user clicks", {View, "about:srcdoc", true, false, true}, Load},
        {"a link naming the inline document", {View, "about:srcdoc", true, true, true}, Refuse},
        {"a fragment of the inline document", {View, "about:srcdoc#top", true, true, true}, Refuse},
        {"a relative link in a preview", {View, "quorvane://app/page.html", true, true, true}, Refuse},
        {"a fragment link in a preview", {View, "quorvane://app/index.html#top", true, true, true}, Refuse},
    });
}

TEST(NavigationPolicyTest, WebAndMailAddressesGoToTheSystemBrowserOnlyWhenTheUserAsked) {
    // The target and the first flag make no difference to a clicked web link. The scheme is
    // compared whole and without regard to case: HTTPS passes, https-x does not.
    expect_verdicts({
        {"a clicked web link", {View, "https://example.com/", true, true, true}, OpenOutside},
        {"a clicked plain web link", {View, "http://example.com/", true, true, true}, OpenOutside},
        {"a clicked mail link", {View, "mailto:me@example.com", true, true, true}, OpenOutside},
        {"a scheme in capitals", {View, "HTTPS://example.com/", true, true, true}, OpenOutside},
        {"a clicked link opening a window", {NewWindow, "https://example.com/", true, true, true}, OpenOutside},
        {"a clicked link before the page is in", {View, "https://example.com/", false, true, true}, OpenOutside},
        {"a page sending itself away", {View, "https://example.com/", true, false, false}, Refuse},
        {"a window opened without a click", {NewWindow, "https://example.com/", true, false, false}, Refuse},
        {"a scheme that only starts like the web", {View, "https-x://example.com/", true, true, true}, Refuse},
    });
}

TEST(NavigationPolicyTest, OpensNoWindowOfItsOwn) {
    // about:srcdoc with these same flags loads under View, so here the target alone turns the
    // verdict into a refusal.
    expect_verdicts({
        {"the page in a window", {NewWindow, "quorvane://app/index.html", false, true, true}, Refuse},
        {"a preview in a window", {NewWindow, "about:srcdoc", true, false, false}, Refuse},
        {"a blank window", {NewWindow, "about:blank", true, true, true}, Refuse},
        {"a local file in a window", {NewWindow, "file:///etc/passwd", true, true, true}, Refuse},
    });
}

}  // namespace
}  // namespace quorvane
