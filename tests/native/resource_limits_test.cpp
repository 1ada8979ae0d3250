// Commands at the edge of the process's resources: the command-line program
// run under an address-space limit (prlimit --as) and a descriptor limit
// (prlimit --nofile), in steps, over a generated vault. A command that runs
// short fails in words and changes nothing; it never aborts, and never
// answers as if it had seen the whole vault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::run_process;
using testing::TempDir;
using testing::write_text;

// Every file under `root` with its text.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // Keyed by path, so a file added or removed shows up in a comparison just as a changed text
    // does.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = read_text(entry.path());
    }
    return files;
}

// Puts back the recorded texts but does not delete files added since, which is enough after a
// rewrite that only edits notes.
void restore(const fs::path& root, const std::map<std::string, std::string>& files) {
    for (const auto& [rel, text] : files) write_text(root / rel, text);
}

// The limit is a whole prlimit option, such as "--as=41943040". prlimit sets it on itself and then
// becomes the program, so the test's own process keeps its limits.
testing::ProcessResult cli_limited(const std::string& limit, const fs::path& vault, const std::string& command,
                                   const std::string& args) {
    return run_process({"prlimit", limit, QUORVANE_CLI, "--vault", vault.string(), command, args});
}

// The loader itself could not map the program's libraries: the limit is below what any program needs.
bool did_not_start(const testing::ProcessResult& run) {
    // Both signs are needed: exit code 127 alone can have other causes, and those should not be
    // passed over as a limit set too low.
    return run.exit_code == 127 && run.err.find("error while loading shared libraries") != std::string::npos;
}

TEST(ResourceLimits, OutOfMemoryFailsSearchAndRewriteInWordsAndAFailedRewriteChangesNoFile) {
    if (run_process({"prlimit", "--version"}).exit_code != 0) GTEST_SKIP() << "prlimit (util-linux) is not installed";
    TempDir dir;
    const fs::path vault = dir / "vault";
    write_text(vault / "Target.md", "# Target\n");
    // 2000 notes spread over 40 folders, 50 in each. Every note has 40 lines of 57 bytes, so the
    // vault comes to about 4.6 MB and 80,000 links to rewrite.
    for (int i = 0; i < 2000; ++i) {
        std::string text = "# Note " + std::to_string(i) + "\n";
        for (int line = 0; line < 40; ++line) text += "words about the plan, see [[Target]] and more words here\n";
        write_text(vault / ("notes/f" + std::to_string(i % 40)) / ("n" + std::to_string(i) + ".md"), text);
    }
    const auto before = snapshot(vault);
    const std::string search_words = "Not enough memory to search the notes. Close other programs or windows, then try again.\n";
    const std::string rewrite_words = "Not enough memory to update the links. Close other programs or windows, then try again.\n";
    int search_failed = 0, search_ok = 0, rewrite_failed = 0, rewrite_ok = 0;
    // 26 steps, from 40 to 640 MB. The largest is 671,088,640 bytes, which still fits the int that
    // the product is computed in.
    for (int mb = 40; mb <= 640; mb += 24) {
        const std::string limit = "--as=" + std::to_string(mb * 1024 * 1024);
        const auto search = cli_limited(limit, vault, "search_notes", R"({"query":"plan","limit":20,"channel":"t"})");
        if (!did_not_start(search)) {
            // A program ended by a signal, as by abort(), must not pass for a failure in words, so
            // only 0 and 1 are accepted.
            ASSERT_TRUE(search.exit_code == 0 || search.exit_code == 1) << mb << " MB: exit " << search.exit_code << " " << search.err;
            if (search.exit_code == 1) {
                EXPECT_EQ(search.err, search_words) << mb << " MB";
                ++search_failed;
            } else {
                EXPECT_NE(search.out.find("\"replaced\":false"), std::string::npos) << mb << " MB";
                ++search_ok;
            }
        }
        const auto rewrite = cli_limited(limit, vault, "rewrite_links", R"({"from":"Target.md","to":"Renamed.md"})");
        if (did_not_start(rewrite)) continue;
        ASSERT_TRUE(rewrite.exit_code == 0 || rewrite.exit_code == 1) << mb << " MB: exit " << rewrite.exit_code << " " << rewrite.err;
        if (rewrite.exit_code == 1) {
            EXPECT_EQ(rewrite.err, rewrite_words) << mb << " MB";
            // Compared inside EXPECT_TRUE so that a mismatch prints this short message and not the
            // contents of both maps.
            EXPECT_TRUE(snapshot(vault) == before) << mb << " MB: a failed rewrite changed files";
            ++rewrite_failed;
        } else {
            EXPECT_NE(read_text(vault / "notes/f0/n0.md").find("[[Renamed]]"), std::string::npos) << mb << " MB";
            // The next step needs the links to say Target again; otherwise its rewrite would have
            // nothing to do and a failed one would not match the first snapshot.
            restore(vault, before);
            ++rewrite_ok;
        }
    }
    std::printf("memory limit steps of 24 MB: search %d failed in words, %d answered; rewrite %d failed in words, %d done\n",
                search_failed, search_ok, rewrite_failed, rewrite_ok);
    // Without a failure of each kind the limits never took hold and the checks above proved
    // nothing. The successes are only printed.
    EXPECT_GT(search_failed, 0);
    EXPECT_GT(rewrite_failed, 0);
}

TEST(ResourceLimits, AFolderThatCannotBeOpenedFailsTheListingSearchAndRewriteInsteadOfLeavingItOut) {
    if (run_process({"prlimit", "--version"}).exit_code != 0) GTEST_SKIP() << "prlimit (util-linux) is not installed";
    TempDir dir;
    const fs::path vault = dir / "vault";
    write_text(vault / "Target.md", "# Target\n");
    fs::path folder = vault;
    constexpr int kDepth = 30;
    // Each level lies inside the one before, so a walk that keeps parent folders open needs more
    // descriptors the deeper it goes. Afterwards `folder` is the deepest level, which the check on
    // the last note relies on.
    for (int depth = 0; depth < kDepth; ++depth) {
        folder /= "level" + std::to_string(depth);
        write_text(folder / ("note" + std::to_string(depth) + ".md"), "see [[Target]] and the plan\n");
    }
    const auto before = snapshot(vault);
    int refused = 0;
    int limit = 6;
    // Climbs one descriptor at a time and stops at the first limit where the listing succeeds. The
    // bound of 200 keeps a listing that fails every time from looping forever.
    for (;; ++limit) {
        ASSERT_LT(limit, 200) << "the listing never succeeded";
        const std::string nofile = "--nofile=" + std::to_string(limit);
        const auto files = cli_limited(nofile, vault, "list_files", "{}");
        if (did_not_start(files)) continue;
        // Search and rewrite run before the listing's result is looked at, so each limit judges
        // all three together. A rewrite that succeeds ends the loop or fails the test, so no
        // restore is needed.
        const auto search = cli_limited(nofile, vault, "search_notes", R"({"query":"plan","limit":100,"channel":"t"})");
        const auto rewrite = cli_limited(nofile, vault, "rewrite_links", R"({"from":"Target.md","to":"Renamed.md"})");
        // The vault holds 31 files, Target.md and one note for each of 30 levels, and a list of 31
        // has 30 commas, which is kDepth.
        if (files.exit_code == 0) {
            // The whole vault or nothing: the first limit that lists succeeds at everything.
            EXPECT_EQ(std::count(files.out.begin(), files.out.end(), ','), kDepth) << limit;
            EXPECT_EQ(search.exit_code, 0) << limit << ": " << search.err;
            EXPECT_EQ(rewrite.exit_code, 0) << limit << ": " << rewrite.err;
            EXPECT_NE(read_text(folder / ("note" + std::to_string(kDepth - 1) + ".md")).find("[[Renamed]]"), std::string::npos);
            break;
        }
        ++refused;
        for (const auto* run : {&files, &search, &rewrite}) {
            EXPECT_EQ(run->exit_code, 1) << limit;
            // The quotation mark is left open because the folder that fails may be level0 or one
            // deeper inside it.
            EXPECT_TRUE(run->err.starts_with("The folder \u201clevel0")) << limit << ": " << run->err;
            EXPECT_NE(run->err.find("could not be read (Too many open files (os error 24)), so the vault could not be read in full."),
                      std::string::npos) << limit << ": " << run->err;
        }
        EXPECT_TRUE(snapshot(vault) == before) << limit << ": a refused rewrite changed files";
    }
    std::printf("descriptor limits from 6: %d refused in words, the whole vault listed from %d\n", refused, limit);
    // At least one limit must have let the program start and then run short, or the refusal checks
    // never ran.
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace quorvane
