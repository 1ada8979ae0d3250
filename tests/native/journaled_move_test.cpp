// A move with its links rewritten as one operation: the record kept outside
// the vault, and what the next start does with a record left by a move that
// was killed at each of its steps. Every case checks the notes on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "temp_dir.hpp"
#include "vault/file_ops.hpp"
#include "vault/file_stamps.hpp"
#include "vault/journaled_move.hpp"

namespace quorvane {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

class JournaledMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(vault);
        write_text(vault / "Target.md", "target text [[a]]");
        write_text(vault / "a.md", "see [[Target]]");
        write_text(vault / "b.md", "also [[Target]] here");
        write_text(vault / "c.md", "no links");
    }

    std::map<std::string, std::string> notes() {
        std::map<std::string, std::string> texts;
        for (const auto& entry : fs::recursive_directory_iterator(vault)) {
            if (entry.is_regular_file()) texts[entry.path().lexically_relative(vault).string()] = read_text(entry.path());
        }
        return texts;
    }

    TempDir scratch;
    fs::path vault = scratch / "vault";
    fs::path journal = scratch / "data/history/vault.move";
    VaultState state{vault};
};

TEST_F(JournaledMoveTest, AMoveRewritesItsLinksAndLeavesNoRecord) {
    auto moved = move_with_links(state, "Target.md", "Renamed.md", journal);
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_EQ(moved->path, "Renamed.md");
    EXPECT_EQ(moved->rewritten.size(), 2u);
    EXPECT_EQ(notes(), (std::map<std::string, std::string>{{"Renamed.md", "target text [[a]]"},
                                                           {"a.md", "see [[Renamed]]"},
                                                           {"b.md", "also [[Renamed]] here"},
                                                           {"c.md", "no links"}}));
    EXPECT_FALSE(fs::exists(journal));
    // Refused before anything is written: the notes and the record stay as they were.
    const auto before = notes();
    for (const auto& [to, message] : std::vector<std::pair<std::string, std::string>>{
             {"a.md", kDestinationExists}, {"../out.md", "Path escapes vault directory"}}) {
        auto refused = move_with_links(state, "Renamed.md", to, journal);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, message);
        EXPECT_EQ(notes(), before);
        EXPECT_FALSE(fs::exists(journal));
    }
}

// Told which notes may link to the item (as the vault index tells it), the
// move reads and rewrites only those, and answers each one's new stamp.
TEST_F(JournaledMoveTest, AMoveToldWhichNotesNameTheItemRewritesOnlyThoseAndAnswersTheirStamps) {
    JournaledMoveOptions options;
    std::vector<std::string> asked;
    options.may_link = [&](std::string_view path) {
        asked.emplace_back(path);
        return path == "a.md";
    };
    auto moved = move_with_links(state, "Target.md", "Renamed.md", journal, options);
    ASSERT_TRUE(moved) << moved.error().message;
    ASSERT_EQ(moved->rewritten.size(), 1u);
    EXPECT_EQ(moved->rewritten[0].path, "a.md");
    ASSERT_EQ(moved->stamps.size(), 1u);
    const auto now = file_stamps(state, {"a.md"});
    ASSERT_TRUE(now && (*now)[0]);
    EXPECT_TRUE(same_text_stamp(moved->stamps[0], *(*now)[0]));
    EXPECT_FALSE(asked.empty());
    EXPECT_EQ(read_text(vault / "a.md"), "see [[Renamed]]");
    EXPECT_EQ(read_text(vault / "b.md"), "also [[Target]] here");  // not named, so not read
}

// A record as a kill at each step leaves it, the disk as it was then, and
// what recovery must make of both.
// Another program writes a note after the move read it and before its new
// text takes its place: that program's words stay, and the link is rewritten
// in them when they still hold it.
TEST_F(JournaledMoveTest, ANoteWrittenByAnotherProgramDuringTheMoveKeepsItsWords) {
    struct Case {
        std::string outside;   // what the other program writes into b.md
        std::string expected;  // b.md once the move is done
    };
    for (const auto& [outside, expected] : std::vector<Case>{
             {"also [[Target]] here, and words typed meanwhile", "also [[Renamed]] here, and words typed meanwhile"},
             {"the link was taken out meanwhile", "the link was taken out meanwhile"},
         }) {
        SCOPED_TRACE(outside);
        SetUp();
        JournaledMoveOptions options;
        options.before_write = [&](const RewrittenFile& file) {
            if (file.path == "b.md") write_text(vault / "b.md", outside);
        };
        auto moved = move_with_links(state, "Target.md", "Renamed.md", journal, options);
        ASSERT_TRUE(moved) << moved.error().message;
        EXPECT_EQ(notes(), (std::map<std::string, std::string>{{"Renamed.md", "target text [[a]]"},
                                                               {"a.md", "see [[Renamed]]"},
                                                               {"b.md", expected},
                                                               {"c.md", "no links"}}));
        EXPECT_FALSE(fs::exists(journal));
        fs::remove_all(vault);
    }
}

TEST_F(JournaledMoveTest, AKilledMoveIsUndoneOrFinishedAtTheNextStartAndSaysSo) {
    const MoveRecord record{"Target.md",
                            "Renamed.md",
                            {{"a.md", "see [[Target]]", "see [[Renamed]]"}, {"b.md", "also [[Target]] here", "also [[Renamed]] here"}},
                            MovePhase::Links,
                            0,
                            0};
    struct Case {
        const char* what;
        std::function<void()> disk;  // the state the kill left
        std::map<std::string, std::string> after;
        std::string notice;
    };
    const std::map<std::string, std::string> untouched{
        {"Target.md", "target text [[a]]"}, {"a.md", "see [[Target]]"}, {"b.md", "also [[Target]] here"}, {"c.md", "no links"}};
    const std::map<std::string, std::string> moved{
        {"Renamed.md", "target text [[a]]"}, {"a.md", "see [[Renamed]]"}, {"b.md", "also [[Renamed]] here"}, {"c.md", "no links"}};
    const Case cases[] = {
        {"killed after one note was rewritten", [&] { write_text(vault / "a.md", "see [[Renamed]]"); }, untouched,
         "A rename of Target.md to Renamed.md was interrupted: its links were put back."},
        {"killed after every note, before the rename",
         [&] {
             write_text(vault / "a.md", "see [[Renamed]]");
             write_text(vault / "b.md", "also [[Renamed]] here");
         },
         untouched, "A rename of Target.md to Renamed.md was interrupted: its links were put back."},
        {"killed after the rename, before the record went",
         [&] {
             write_text(vault / "a.md", "see [[Renamed]]");
             fs::rename(vault / "Target.md", vault / "Renamed.md");
         },
         moved,
         "A rename of Target.md to Renamed.md was interrupted after the item had moved: the move was finished and its "
         "links point at Renamed.md."},
        {"a note the user changed since",
         [&] {
             write_text(vault / "a.md", "see [[Renamed]]");
             write_text(vault / "b.md", "typed since");
         },
         {{"Target.md", "target text [[a]]"}, {"a.md", "see [[Target]]"}, {"b.md", "typed since"}, {"c.md", "no links"}},
         "A rename of Target.md to Renamed.md was interrupted: its links were put back. One note changed since then was "
         "left as it is: b.md."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(vault);
        SetUp();
        c.disk();
        ASSERT_TRUE(write_record_file(journal, encode_move_record(record)));
        auto recovered = recover_operations(state, journal);
        ASSERT_TRUE(recovered) << recovered.error().message;
        EXPECT_EQ(*recovered, std::vector<std::string>{c.notice});
        EXPECT_EQ(notes(), c.after);
        EXPECT_FALSE(fs::exists(journal));
        // Once recovered, nothing more is found.
        EXPECT_EQ(recover_operations(state, journal)->size(), 0u);
    }
}

TEST_F(JournaledMoveTest, ARecordThatCannotBeReadChangesNothingAndIsSaidAndRemoved) {
    const auto before = notes();
    std::string bytes = encode_move_record({"Target.md", "Renamed.md", {{"a.md", "x", "y"}}, MovePhase::Links, 0, 0});
    bytes[bytes.size() / 2] ^= 1;  // a changed byte
    for (const std::string& broken : {bytes, bytes.substr(0, 10), std::string("not a record")}) {
        ASSERT_TRUE(write_record_file(journal, broken));
        auto recovered = recover_operations(state, journal);
        ASSERT_TRUE(recovered);
        ASSERT_EQ(recovered->size(), 1u);
        EXPECT_TRUE((*recovered)[0].starts_with("A record of unfinished work was found but could not be used"))
            << (*recovered)[0];
        EXPECT_EQ(notes(), before);
        EXPECT_FALSE(fs::exists(journal));
    }
}

TEST_F(JournaledMoveTest, AKilledCopyIsRemovedOrFinishedAndAMoveAfterItIsNotRefused) {
    write_text(vault / "src/n.md", "[[Target]]");
    // Killed while copying: a partial copy, the source whole.
    write_text(vault / "dst/src/part.md", "half");
    struct stat made {};
    ::stat((vault / "dst/src").c_str(), &made);
    MoveRecord copying{"src", "dst/src", {}, MovePhase::Copying, made.st_dev, made.st_ino};
    ASSERT_TRUE(write_record_file(journal, encode_move_record(copying)));
    // The retry recovers first: the partial copy goes, then the move runs.
    auto retried = move_with_links(state, "src", "dst/src", journal);
    ASSERT_TRUE(retried) << retried.error().message;
    EXPECT_EQ(retried->recovered,
              std::vector<std::string>{"A move of src to dst/src was interrupted while it was copied to another drive: "
                                       "the partial copy was removed."});
    EXPECT_EQ(read_text(vault / "dst/src/n.md"), "[[Target]]");
    EXPECT_FALSE(fs::exists(vault / "dst/src/part.md"));
    EXPECT_FALSE(fs::exists(vault / "src"));

    // Killed while removing the source: the copy is whole, so the rest of the source goes.
    write_text(vault / "src/left.md", "left over");
    MoveRecord removing{"src", "dst/src", {}, MovePhase::Removing, 0, 0};
    ASSERT_TRUE(write_record_file(journal, encode_move_record(removing)));
    auto recovered = recover_operations(state, journal);
    ASSERT_TRUE(recovered);
    EXPECT_EQ(*recovered, std::vector<std::string>{"A move of src to dst/src was interrupted after its copy to another "
                                                   "drive was whole: the move was finished."});
    EXPECT_FALSE(fs::exists(vault / "src"));
    EXPECT_EQ(read_text(vault / "dst/src/n.md"), "[[Target]]");
}

}  // namespace
}  // namespace quorvane
