#include <gtest/gtest.h>

#include <string>

#include "run/page_policy.hpp"

namespace quorvane {
namespace {

// The directive's sources as the policy gives them.
std::string directive(const std::string& policy, const std::string& name) {
    const auto at = policy.find(name + " ");
    if (at == std::string::npos) return "(none)";
    const auto end = policy.find(';', at);
    return policy.substr(at + name.size() + 1, end == std::string::npos ? std::string::npos : end - at - name.size() - 1);
}

TEST(PagePolicy, ScriptsAreThePagesOwnFilesAndItsInlineScriptsByHashOnly) {
    // Hashes worked out elsewhere (sha256, base64) from the bodies exactly as written.
    const std::string index =
        "<!doctype html><html><head><script>theme()</script>\n"
        "<script type=\"module\" crossorigin src=\"./assets/index.js\"></script>\n"
        "<SCRIPT data-x=\"1\">let a = 1;\n</SCRIPT></head><body></body></html>";
    const auto policy = page_content_security_policy(index);
    EXPECT_EQ(directive(policy, "script-src"),
              "quorvane: 'sha256-Rfr3GgHZFiXm+TmNr+li+0sZ4J9FGllo8jsXcJF5XZ8=' 'sha256-3smTKsMnFX9i0OGCm4n/7GAEzudwCR3kiBveN8jVUAk='");
    EXPECT_EQ(directive(page_content_security_policy("<p>no scripts</p>"), "script-src"), "quorvane:");
    // Connections only to the page's own scheme and the vault's; nothing is evaluated from text, nothing embedded.
    EXPECT_EQ(directive(policy, "connect-src"), "quorvane: quorvane-vault:");
    EXPECT_EQ(directive(policy, "default-src"), "'none'");
    EXPECT_EQ(directive(policy, "object-src"), "'none'");
    EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
    // Shown things may come from the web (each view holds them back until asked); a preview's links reach the window's rules.
    for (const char* shown : {"img-src", "style-src", "font-src", "media-src", "frame-src"}) {
        EXPECT_NE(directive(policy, shown).find("http: https:"), std::string::npos) << shown;
    }
}

}  // namespace
}  // namespace quorvane
