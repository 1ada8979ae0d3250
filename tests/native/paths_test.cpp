/*
 * Checks the path rules of the vault: resolving text under a root without leaving it, collapsing
 * dots, turning a path back into a relative one, and repairing and lowering UTF-8. These tests
 * work on made-up roots, because the rules are applied to the text of the path. The VaultStateTest
 * cases use a real temporary folder, since setting the root looks at the disk. They share one
 * state, whose root sits behind a lock that the last test poisons.
 */
#include <gtest/gtest.h>

#include "temp_dir.hpp"
#include "vault/listing.hpp"
#include "vault/paths.hpp"
#include "base/utf8.hpp"
#include "vault/vault_state.hpp"

namespace quorvane {
namespace {

using testing::TempDir;

TEST(ResolveSafe, AnswersPathsInsideTheRootAndRefusesEscapes) {
    const fs::path root = "/home/a/Vault";
    struct Case {
        std::string rel;
        std::string expected;  // empty: must escape
    };
    // 200 climbs are far more than the three levels of the root. Collapsing stops at "/", so the
    // text ends up as /etc/passwd, outside the root.
    const std::string long_climb = [] {
        std::string s;
        for (int i = 0; i < 200; ++i) s += "../";
        return s + "etc/passwd";
    }();
    // Leading slashes are dropped instead of making the path absolute, and a backslash separates
    // like a slash. What counts is where the path ends: "a/../../Vault/x.md" leaves the root and
    // comes back, and is accepted. "../Vault2/x" ends in /home/a/Vault2/x, which shares the root's
    // first characters but not its last component, and is refused.
    const Case cases[] = {
        {"notes/a.md", "/home/a/Vault/notes/a.md"},
        {"/notes/a.md", "/home/a/Vault/notes/a.md"},
        {"//notes/a.md", "/home/a/Vault/notes/a.md"},
        {"notes\\a.md", "/home/a/Vault/notes/a.md"},
        {"", "/home/a/Vault"},
        {"/", "/home/a/Vault"},
        {"a/..", "/home/a/Vault"},
        {"a/../b.md", "/home/a/Vault/b.md"},
        {"./a/./b/", "/home/a/Vault/a/b"},
        {"a/../../Vault/x.md", "/home/a/Vault/x.md"},
        {"../x.md", ""},
        {"../Vault2/x", ""},
        {"..\\..\\etc", ""},
        {long_climb, ""},
    };
    for (const auto& c : cases) {
        const auto resolved = resolve_safe(root, c.rel);
        if (c.expected.empty()) {
            ASSERT_FALSE(resolved) << c.rel;
            EXPECT_EQ(resolved.error().message, "Path escapes vault directory") << c.rel;
        } else {
            // Fatal, because the next check dereferences the result.
            ASSERT_TRUE(resolved) << c.rel << ": " << resolved.error().message;
            EXPECT_EQ(resolved->string(), c.expected) << c.rel;
        }
    }
}

TEST(ResolveSafe, RefusesNulBeforeItCanCutThePathShort) {
    // "x/../..\0/.." is inside lexically but "x/../.." once cut at the NUL.
    const std::string rel("x/../..\0/..", 11);
    const auto resolved = resolve_safe("/home/a/Vault", rel);
    ASSERT_FALSE(resolved);
    // The message is the one for an invalid argument, not the one for an escape, so the two
    // refusals can be told apart.
    EXPECT_EQ(resolved.error().message, "Invalid argument (os error 22)");
}

TEST(Normalize, CollapsesDotsAndSeparators) {
    // A ".." with nothing before it vanishes: "../a" becomes "a". A relative path must therefore
    // be joined to its root before it is normalised, or a climb out of the root would no longer
    // show.
    const std::pair<std::string, std::string> cases[] = {
        {"/a/b/../c", "/a/c"}, {"/../../x", "/x"}, {"a//b/./c/", "a/b/c"},
        {"../a", "a"},         {"/", "/"},         {"/a/..", "/"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalize(in).string(), out) << in;
}

TEST(RelPosix, GivesTheRemainderInsideTheRootAndThePathOtherwise) {
    const fs::path root = "/v/Vault";
    EXPECT_EQ(rel_posix(root, "/v/Vault/notes/a.md"), "notes/a.md");
    EXPECT_EQ(rel_posix(root, "/v/Vault"), "");
    // Components are compared, not characters: Vault2 is not inside Vault, so the path comes back
    // whole.
    EXPECT_EQ(rel_posix(root, "/v/Vault2/a.md"), "/v/Vault2/a.md");
    EXPECT_EQ(rel_posix(root, "/v/Vault/a\\b.md"), "a/b.md");
}

TEST(Utf8, ReplacesEachIllFormedSubpartWithOneReplacementCharacter) {
    // E2 82 begins a valid three-byte character and is replaced as one unit. C0 can never start a
    // character and AF cannot stand alone, which makes two. ED allows no A0 after it, so the three
    // surrogate bytes are replaced singly. The literal "a\xFF" "b" is split because the hex escape
    // would otherwise take the b as a further digit.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},                      // truncated sequence: one U+FFFD
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong: each byte
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(utf8_lossy(in), out);
    EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // past U+10FFFF
}

TEST(Utf8, LowersTheWholeUnicodeRange) {
    EXPECT_EQ(unicode_lower("README.md"), "readme.md");
    EXPECT_EQ(unicode_lower("\xC3\x89MILE"), "\xC3\xA9mile");               // ÉMILE
    EXPECT_EQ(unicode_lower("\xD0\x96\xD0\xA3\xD0\x9A"), "\xD0\xB6\xD1\x83\xD0\xBA");  // ЖУК
}

class VaultStateTest : public ::testing::Test {
protected:
    TempDir dir;
    VaultState state{dir.path()};
};

TEST_F(VaultStateTest, SetVaultPathTrimsFollowsLinksAndAnswersTheCanonicalPath) {
    fs::create_directories(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    const auto set = set_vault_path(state, "  " + (dir / "link").string() + "\n");
    ASSERT_TRUE(set) << set.error().message;
    // This holds because TempDir keeps its own path canonical; a link in the system's temporary
    // path would otherwise make the two differ.
    EXPECT_EQ(*set, (dir / "real").string());
    EXPECT_EQ(*get_vault_path(state), *set);
}

TEST_F(VaultStateTest, SetVaultPathRefusesWhatIsNotAFolderAndKeepsTheRoot) {
    testing::write_text(dir / "file.md", "x");
    // Empty, blank, a file and a missing path all get the same answer, and the root set before
    // must survive all four attempts.
    for (const std::string& bad : {std::string(""), std::string("   "), (dir / "file.md").string(),
                                  (dir / "missing").string()}) {
        const auto set = set_vault_path(state, bad);
        ASSERT_FALSE(set) << bad;
        EXPECT_EQ(set.error().message, "That folder does not exist");
    }
    EXPECT_EQ(*get_vault_path(state), dir.path().string());
}

TEST_F(VaultStateTest, AbsPathOfEmptyIsTheRootAndEscapesAreRefused) {
    EXPECT_EQ(*abs_path(state, ""), dir.path().string());
    // Nothing exists at a/b.md: the path is worked out without asking for the file.
    EXPECT_EQ(*abs_path(state, "a/b.md"), (dir / "a/b.md").string());
    EXPECT_EQ(abs_path(state, "../x").error().message, "Path escapes vault directory");
}

TEST_F(VaultStateTest, AFailedLockIsReportedByEveryCommandThatNeedsTheRoot) {
    state.poison_for_test();
    EXPECT_EQ(get_vault_path(state).error().message, "poisoned lock: another task failed inside");
    EXPECT_EQ(abs_path(state, "a").error().message, "poisoned lock: another task failed inside");
    EXPECT_EQ(list_tree(state).error().message, "poisoned lock: another task failed inside");
    // The path given is a valid folder, so the lock is the one thing left that can make this call
    // fail.
    EXPECT_EQ(set_vault_path(state, dir.path().string()).error().message, "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace quorvane
