// The core's finding: the page-compatible text rules on their own, a search
// that a newer one replaces, and a link rewrite whose write fails midway.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "temp_dir.hpp"
#include "vault/link_rewrite.hpp"
#include "vault/note_search.hpp"
#include "vault/page_text.hpp"
#include "vault/task_progress.hpp"
#include "vault/vault_dir.hpp"

namespace quorvane {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

TEST(PageText, LowerCasesAsTheWebViewDoes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Plain ASCII", "plain ascii"},
        {"İstanbul", "i\u0307stanbul"},  // one letter becomes two code points
        {"ΟΔΟΣ ΣΑΣ Σ", "οδος σας σ"},     // final sigma only at a word's end
        {"Straße ǅ Ⅻ", "straße ǆ ⅻ"},
        {"Café\u0301 🙂", "café\u0301 🙂"},
    };
    for (const auto& [text, lower] : cases) EXPECT_EQ(js_lower(text), lower) << text;
}

TEST(PageText, TrimsAndCountsAsThePage) {
    EXPECT_EQ(js_trim("\u00a0\u2003 \t name \ufeff\u3000"), "name");
    EXPECT_EQ(js_trim(" \u200b "), "\u200b");  // a zero-width space is no white space to the page
    EXPECT_EQ(utf16_length("a🙂İ"), 4u);
    // Cuts inside a character outside the BMP keep the lone half, as the page's slice does.
    EXPECT_EQ(utf16_slice("🙂🙂", 1, 3), (std::u16string{0xDE42, 0xD83D}));
    std::string json;
    append_json_utf16(json, std::u16string{0xDE42, u'"', 0xD83D, 0xDE42, u'\n'});
    EXPECT_EQ(json, "\"\\ude42\\\"🙂\\n\"");
}

TEST(NoteSearch, AReplacedSearchStopsEarlyAndAnswersNothing) {
    TempDir dir;
    for (int i = 0; i < 400; ++i) write_text(dir / ("n" + std::to_string(i) + ".md"), "needle");
    VaultState state{dir.path()};
    std::atomic<int> asked{0};
    const auto replaced = search_notes(state, "needle", 25, [&] { return ++asked > 2; });
    ASSERT_TRUE(replaced) << replaced.error().message;
    EXPECT_TRUE(replaced->replaced);
    EXPECT_TRUE(replaced->hits.empty());
    EXPECT_LT(asked.load(), 40);  // a few runs of files, not one question per file of a full scan

    const auto whole = search_notes(state, "needle", 25);
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->replaced);
    EXPECT_EQ(whole->hits.size(), 400u);  // every hit that ties with the 25th
}

TEST(LinkRewrite, AFailedWritePutsBackWhatWasRewrittenAndStops) {
    TempDir dir;
    write_text(dir / "a.md", "[[Target]] first");
    const std::string big = "[[Target]] " + std::string(256 * 1024, 'x');
    write_text(dir / "b.md", big);
    write_text(dir / "c.md", "[[Target|later]]");
    write_text(dir / "Target.md", "the target");
    // In a child whose file-size limit makes the big file's write fail, as a full disk would.
    const std::string message = testing::in_child_with_file_size_limit(64 * 1024, [&] {
        VaultState state{dir.path()};
        const auto result = rewrite_links_for_move(state, "Target.md", "moved/Goal.md");
        return result ? std::string("ok") : result.error().message;
    });
    EXPECT_EQ(message, "File too large (os error 27)");
    EXPECT_EQ(read_text(dir / "a.md"), "[[Target]] first");  // rewritten, then put back
    EXPECT_EQ(read_text(dir / "b.md"), big);
    EXPECT_EQ(read_text(dir / "c.md"), "[[Target|later]]");  // never reached

    VaultState state{dir.path()};
    const auto done = rewrite_links_for_move(state, "Target.md", "moved/Goal.md");
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_EQ(done->size(), 3u);
    EXPECT_EQ(read_text(dir / "c.md"), "[[Goal|later]]");
}

// A note another program writes after the rewrite read it keeps that
// program's words, and the answer does not claim it was rewritten.
TEST(LinkRewrite, ANoteWrittenByAnotherProgramMeanwhileIsLeftAsItIs) {
    TempDir dir;
    write_text(dir / "a.md", "[[Target]] first");
    write_text(dir / "b.md", "[[Target]] second");
    write_text(dir / "Target.md", "the target");
    VaultState state{dir.path()};
    JsonText answer;
    const auto done = rewrite_links_for_move(
        state, "Target.md", "Goal.md",
        [&](const RewrittenFile& file) {
            if (file.path == "a.md") write_text(dir / "a.md", "[[Target]] first, and more typed meanwhile");
        },
        nullptr, &answer);
    ASSERT_TRUE(done) << done.error().message;
    ASSERT_EQ(done->size(), 1u);
    EXPECT_EQ((*done)[0].path, "b.md");
    EXPECT_EQ(answer.text.find("a.md"), std::string::npos);
    EXPECT_EQ(read_text(dir / "a.md"), "[[Target]] first, and more typed meanwhile");
    EXPECT_EQ(read_text(dir / "b.md"), "[[Goal]] second");
}

TEST(LinkRewrite, ReportsItsProgressWhileItRunsAndNothingOnceDone) {
    TempDir dir;
    for (int i = 0; i < 1500; ++i) write_text(dir / ("n" + std::to_string(i) + ".md"), "see [[Target]]");
    for (int i = 0; i < 500; ++i) write_text(dir / ("plain" + std::to_string(i) + ".md"), "no links");
    write_text(dir / "Target.md", "the target");
    VaultState state{dir.path()};
    const TaskProgress& progress = TaskProgress::of(TaskKind::RewriteLinks);
    std::atomic<bool> finished{false};
    std::thread rewrite([&] {
        const auto done = rewrite_links_for_move(state, "Target.md", "moved/Goal.md");
        EXPECT_TRUE(done && done->size() == 1500u);
        finished = true;
    });
    std::set<std::string> phases;
    bool counts_in_range = true;
    while (!finished) {
        const ProgressSnapshot now = progress.snapshot();
        if (now.active) {
            phases.insert(now.phase);
            if (now.phase == "scan" && now.total != 2001u) counts_in_range = false;
            if (now.phase == "write" && now.total != 1500u) counts_in_range = false;
            if (now.done > now.total) counts_in_range = false;
        }
        std::this_thread::yield();
    }
    rewrite.join();
    EXPECT_TRUE(phases.contains("write"));  // 1,500 writes take long enough to be seen
    EXPECT_TRUE(counts_in_range);
    EXPECT_FALSE(progress.snapshot().active);
    EXPECT_EQ(progress.snapshot().done, 0u);
}

}  // namespace
}  // namespace quorvane
