/*
 * Checks how a percent-encoded request path is turned into a file under a given vault root or
 * refused, and how a content type is picked from a file name.
 */
#include <gtest/gtest.h>

#include "run/vault_scheme.hpp"

namespace quorvane {
namespace {

TEST(VaultScheme, ServesOnlyFilesInsideTheCurrentRoot) {
    const fs::path root = "/home/a/My Vault";
    struct Case {
        std::string encoded;
        std::string file;  // empty: refused
    };
    // Checks must follow decoding: %2e%2e becomes "..", which climbs from the vault to
    // /home/a/secret.png. "My Vault2" begins with the root's text yet is a sibling folder, so
    // comparing bare string prefixes would let it through.
    const Case cases[] = {
        {"/home/a/My%20Vault/img/leaf%20%231.png", "/home/a/My Vault/img/leaf #1.png"},
        {"/home/a/My%20Vault/caf%C3%A9.png", "/home/a/My Vault/caf\xC3\xA9.png"},
        {"/home/a/My%20Vault/sub/../x.png", "/home/a/My Vault/x.png"},
        {"/home/a/My%20Vault/%2e%2e/secret.png", ""},
        {"/home/a/My%20Vault/..%2F..%2Fetc%2Fpasswd", ""},
        {"/home/a/My%20Vault2/x.png", ""},
        {"/home/a/My%20Vault/%00.png", ""},
        {"/home/a/My%20Vault/%zz.png", ""},
        {"home/a/My%20Vault/x.png", ""},
        {"/home/a/My%20Vault", ""},
        {"/etc/passwd", ""},
    };
    for (const auto& c : cases) {
        const auto file = vault_file_for_request(root, c.encoded);
        if (c.file.empty()) {
            EXPECT_FALSE(file) << c.encoded << " was served as " << (file ? file->string() : "");
        } else {
            // Stops the test on a refusal, since the next line dereferences the result.
            ASSERT_TRUE(file) << c.encoded << ": " << file.error().message;
            EXPECT_EQ(file->string(), c.file);
        }
    }
}

TEST(VaultScheme, ContentTypeComesFromTheNameAlone) {
    // An upper-case extension must match like a lower-case one.
    EXPECT_EQ(content_type_for("a/B.PNG"), "image/png");
    EXPECT_EQ(content_type_for("x.svg"), "image/svg+xml");
    EXPECT_EQ(content_type_for("index.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(content_type_for("noext"), "application/octet-stream");
}

}  // namespace
}  // namespace quorvane
