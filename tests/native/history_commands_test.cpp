// The local history as the disk commands keep it: a real vault folder and a
// real history database in a temporary data folder, through the command table.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "history/history_location.hpp"
#include "history_disk.hpp"
#include "run/command_table.hpp"
#include "run/history_keeper.hpp"
#include "run/serial_worker.hpp"
#include "temp_dir.hpp"
#include "vault/paths.hpp"

namespace quorvane {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

// A version as the read commands show it.
struct Kept {
    std::string origin;
    std::string text;
    // Lets EXPECT_EQ compare whole histories at once: two entries match only when both origin and
    // text match.
    bool operator==(const Kept&) const = default;
};

// GoogleTest uses this to print an entry in a failed comparison, for example typed:one.
std::ostream& operator<<(std::ostream& out, const Kept& kept) { return out << kept.origin << ":" << kept.text; }

// Runs the history commands against a data folder and a vault folder of its own for each test. The
// members are built in the order they are declared: state takes the vault's path, keeper the data
// folder's path, and context the keeper's address, so moving one above what it depends on would
// use it before it exists.
class HistoryCommands : public ::testing::Test {
protected:
    TempDir data;
    TempDir vault;
    VaultState state{vault.path()};
    HistoryKeeper keeper{data.path()};
    CommandContext context{state, {}, {}, &keeper};

    // Dispatches by name through the command table and parses the answer's text, so tests compare
    // JSON values and not their spelling. A command's error is handed on with its kind and
    // message, for the tests that expect a refusal.
    Result<Json> call(const std::string& name, const Json& args) {
        auto result = command_table().dispatch(context, name, args);
        if (!result) return fail(result.error());
        return Json::parse(result->text);
    }

    // Newest first, each with its text read back through history_text.
    std::vector<Kept> kept(const std::string& path) {
        // A failed read gives an empty list, but it has already failed the test through
        // EXPECT_TRUE, so it cannot pass for a note without history.
        std::vector<Kept> out;
        const auto versions = call("history_versions", {{"path", path}});
        EXPECT_TRUE(versions) << versions.error().message;
        if (!versions) return out;
        // Starts at the largest value so that the newest version passes the order check below
        // whatever its time.
        std::int64_t previous_time = INT64_MAX;
        for (const auto& version : *versions) {
            const auto text = call("history_text", {{"id", version.at("id")}});
            EXPECT_TRUE(text) << text.error().message;
            const auto body = text ? text->get<std::string>() : std::string();
            // The listed size counts bytes, not characters, and must agree with the text that
            // history_text gives back.
            EXPECT_EQ(version.at("size").get<std::uint64_t>(), body.size());
            // Equal times pass too, since two versions may carry the same time.
            EXPECT_LE(version.at("time").get<std::int64_t>(), previous_time);  // newest first
            previous_time = version.at("time").get<std::int64_t>();
            out.push_back({version.at("origin").get<std::string>(), body});
        }
        return out;
    }

    // Counts through a separate read-only connection, past the commands and the keeper. A database
    // that cannot be opened gives -1, so a missing file is not mistaken for an empty history. The
    // path is that of the fixture's first vault, even after a test has switched the state to
    // another one.
    std::int64_t versions_on_disk(const char* sql = "SELECT count(*) FROM versions") {
        return testing::on_disk(history_database_path(data.path(), vault.path()), sql);
    }
};

// Waits for `done` to hold, looking again every few milliseconds; the limit
// only bounds a hang.
template <class Pred>
bool eventually(Pred done) {
    // The steady clock does not jump when the system time is set, so the limit stays 60 seconds of
    // real waiting.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        // Looked at only after done has failed, so a condition that already holds succeeds without
        // a wait, and one that comes true late still counts if it is seen before the limit check.
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// One vault is carried through all the steps, so each step starts from the files and versions the
// earlier ones left, and a step put in the middle shifts every total after it.
TEST_F(HistoryCommands, WritesDeletesMovesAndRewritesKeepWhatTheyReplace) {
    write_text(vault / "d/x.md", "x1");
    write_text(vault / "d/sub/y.md", "y1");
    // The length is given because the text ends in a zero byte, at which a plain literal would be
    // cut to two bytes.
    write_text(vault / "d/raw.bin", std::string("\xff\xfe\x00", 3));  // not text: left out
    struct Step {
        const char* command;
        Json args;
        std::vector<std::pair<std::string, std::string>> on_disk;  // path, text ("" for gone)
        std::vector<std::pair<std::string, std::vector<Kept>>> history;
        std::int64_t total;  // versions in the database (made by the first read, if nothing needed it before)
    };
    // The totals rise by one for each text replaced or deleted. Writing a new file or the same
    // text adds nothing, and neither does the move: it carries a.md's two versions over to c.md
    // and the total stays 3. Deleting the folder d adds x1 and y1 but not raw.bin, which makes 5,
    // and deleting c.md makes 6.
    const std::vector<Step> steps = {
        {"write_file", {{"path", "a.md"}, {"content", "one"}}, {{"a.md", "one"}}, {{"a.md", {}}}, 0},
        {"write_file", {{"path", "a.md"}, {"content", "two"}}, {{"a.md", "two"}}, {{"a.md", {{"typed", "one"}}}}, 1},
        // The same text again: nothing new.
        {"write_file", {{"path", "a.md"}, {"content", "two"}}, {{"a.md", "two"}}, {{"a.md", {{"typed", "one"}}}}, 1},
        {"write_file",
         {{"path", "/a.md"}, {"content", "three"}, {"origin", "ai-edit"}},
         {{"a.md", "three"}},
         {{"a.md", {{"ai-edit", "two"}, {"typed", "one"}}}},
         2},
        {"write_file", {{"path", "b.md"}, {"content", "see [[a]]"}}, {{"b.md", "see [[a]]"}}, {{"b.md", {}}}, 2},
        {"rewrite_links",
         {{"from", "a.md"}, {"to", "c.md"}},
         {{"b.md", "see [[c]]"}, {"a.md", "three"}},
         {{"b.md", {{"link-rewrite", "see [[a]]"}}}},
         3},
        {"move_path",
         {{"from", "a.md"}, {"to", "c.md"}},
         {{"a.md", ""}, {"c.md", "three"}},
         {{"a.md", {}}, {"c.md", {{"ai-edit", "two"}, {"typed", "one"}}}},
         3},
        {"delete_path",
         {{"path", "d"}, {"permanent", true}},
         {{"d/x.md", ""}, {"d/sub/y.md", ""}},
         {{"d/x.md", {{"deleted", "x1"}}}, {"d/sub/y.md", {{"deleted", "y1"}}}, {"d/raw.bin", {}}},
         5},
        {"delete_path",
         {{"path", "c.md"}, {"permanent", true}},
         {{"c.md", ""}},
         {{"c.md", {{"deleted", "three"}, {"ai-edit", "two"}, {"typed", "one"}}}},
         6},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.command) + " " + step.args.dump());
        const auto answer = call(step.command, step.args);
        // Stops the test here, as the later steps mean nothing once one has failed.
        ASSERT_TRUE(answer) << answer.error().message;
        // A command whose answer is normally a bare value, such as the path from move_path, can
        // only carry this note when it is wrapped in an object, so a bare value already says that
        // the history was kept.
        EXPECT_FALSE(answer->is_object() && answer->contains("historyNotKept")) << answer->dump();
        for (const auto& [path, text] : step.on_disk) {
            if (text.empty()) EXPECT_FALSE(fs::exists(vault / path)) << path;
            else EXPECT_EQ(read_text(vault / path), text) << path;
        }
        // Has to come before the count below: in the first step it is this read that makes the
        // database, and without it the count would be -1 and not 0.
        for (const auto& [path, versions] : step.history) EXPECT_EQ(kept(path), versions) << path;
        EXPECT_EQ(versions_on_disk(), step.total);
    }
}

// The first write replaces nothing, so two writes leave one version. Its origin comes from the
// write that pushed the text out, not from the one that wrote it: "first" is listed as "restore",
// with a size of 5 bytes.
TEST_F(HistoryCommands, ReadCommandsAnswerVersionsAndTextsAndRefuseAnUnknownId) {
    ASSERT_TRUE(call("write_file", {{"path", "n.md"}, {"content", "first"}}));
    ASSERT_TRUE(call("write_file", {{"path", "n.md"}, {"content", "second"}, {"origin", "restore"}}));
    const auto versions = call("history_versions", {{"path", "n.md"}}).value();
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].at("origin"), "restore");
    EXPECT_EQ(versions[0].at("size"), 5);
    EXPECT_GT(versions[0].at("time").get<std::int64_t>(), 0);
    EXPECT_EQ(call("history_text", {{"id", versions[0].at("id")}}).value(), "first");
    // A path without any history is an empty list, not an error.
    EXPECT_EQ(call("history_versions", {{"path", "never.md"}}).value(), Json::array());

    // Only one version has been recorded, so this id belongs to none.
    const auto unknown = call("history_text", {{"id", 999999}});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().kind, ErrorKind::NotFound);
    EXPECT_EQ(unknown.error().message, "That version is no longer in the local history");
    EXPECT_EQ(call("history_versions", {{"path", "../out.md"}}).error().kind, ErrorKind::Escapes);

    // The optional origin is still checked: its kind by the table, its name by the command.
    const struct {
        Json origin;
        const char* message;
    } refused[] = {
        {5, "Argument \"origin\" of command write_file must be a string"},
        {"pasted", "Unknown origin: the origins are typed, outside, ai-edit, link-rewrite, restore and deleted"},
    };
    // The number 5 fails on its type and "pasted" on its name. Either way the refusal has to come
    // before the file is touched, so n.md still reads "second", and no version is added for it.
    for (const auto& bad : refused) {
        const auto answer = call("write_file", {{"path", "n.md"}, {"content", "third"}, {"origin", bad.origin}});
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().message, bad.message);
        EXPECT_EQ(read_text(vault / "n.md"), "second");
    }
    EXPECT_EQ(versions_on_disk(), 1);
}

// The text to keep comes from the caller and not from the file, so the version holds the discarded
// words while n.md stays as it is. "/n.md" and "n.md" name the same note, which is why the version
// is found under the second.
TEST_F(HistoryCommands, RecordKeepsATextThatLeftWithoutAWriteOfOurs) {
    write_text(vault / "n.md", "on disk");
    const auto id = call("history_record", {{"path", "/n.md"}, {"content", "my discarded words"}, {"origin", "outside"}});
    ASSERT_TRUE(id) << id.error().message;
    EXPECT_EQ(call("history_text", {{"id", id->at("id")}}).value(), "my discarded words");
    EXPECT_EQ(kept("n.md"), (std::vector<Kept>{{"outside", "my discarded words"}}));
    EXPECT_EQ(read_text(vault / "n.md"), "on disk");

    const struct {
        Json args;
        ErrorKind kind;
        std::string message;
    } refused[] = {
        {{{"path", "../out.md"}, {"content", "x"}, {"origin", "outside"}}, ErrorKind::Escapes, kPathEscapes},
        {{{"path", "n.md"}, {"content", "x"}, {"origin", "pasted"}},
         ErrorKind::Other,
         "Unknown origin: the origins are typed, outside, ai-edit, link-rewrite, restore and deleted"},
        {{{"path", "n.md"}, {"content", "x"}}, ErrorKind::Other, "Command history_record is missing its argument \"origin\""},
    };
    // Each case breaks one thing: a path that leaves the vault, an unknown origin, and no origin
    // at all. write_file falls back to "typed" when the origin is left out, but here it is
    // required.
    for (const auto& bad : refused) {
        const auto answer = call("history_record", bad.args);
        ASSERT_FALSE(answer) << bad.args.dump();
        EXPECT_EQ(answer.error().kind, bad.kind) << bad.args.dump();
        EXPECT_EQ(answer.error().message, bad.message);
    }
    EXPECT_EQ(versions_on_disk(), 1);
}

TEST_F(HistoryCommands, DeletedListsWhatIsGoneNewestFirstWithOneTimePerDelete) {
    // Each text names its own path, so the loop at the end can tell that every listed version
    // belongs to the path beside it.
    for (const char* path : {"a.md", "f/b.md", "f/g/c.md", "back.md"}) write_text(vault / path, std::string("last of ") + path);
    for (const char* path : {"a.md", "f", "back.md"}) {
        ASSERT_TRUE(call("delete_path", {{"path", path}, {"permanent", true}})) << path;
    }
    write_text(vault / "back.md", "here again");  // put back by hand
    // Four files were deleted but three are listed: back.md exists again, so it no longer counts
    // as gone even though its last text was recorded.
    const auto deleted = call("history_deleted", Json::object()).value();
    ASSERT_EQ(deleted.size(), 3u) << deleted.dump();
    // The folder's files, deleted last, come first, at the one time of their delete.
    EXPECT_EQ((std::set<std::string>{deleted[0].at("path"), deleted[1].at("path")}),
              (std::set<std::string>{"f/b.md", "f/g/c.md"}));
    EXPECT_EQ(deleted[0].at("time"), deleted[1].at("time"));
    EXPECT_EQ(deleted[2].at("path"), "a.md");
    EXPECT_GT(deleted[1].at("time").get<std::int64_t>(), deleted[2].at("time").get<std::int64_t>());
    for (const auto& item : deleted) {
        EXPECT_EQ(call("history_text", {{"id", item.at("version")}}).value(), "last of " + item.at("path").get<std::string>());
    }
}

// The first write replaces nothing, the second keeps the long note and the delete keeps "short",
// so two texts are stored.
TEST_F(HistoryCommands, SizeCountsWhatIsKeptAndClearForgetsEverything) {
    const std::string text = testing::note_text(1, 0, 10000);
    ASSERT_TRUE(call("write_file", {{"path", "n.md"}, {"content", text}}));
    ASSERT_TRUE(call("write_file", {{"path", "n.md"}, {"content", "short"}}));
    ASSERT_TRUE(call("delete_path", {{"path", "n.md"}, {"permanent", true}}));
    const auto size = call("history_size", Json::object()).value();
    EXPECT_EQ(size.at("bytes"), text.size() + 5);  // two texts, each once, not yet packed
    // The file has overhead of its own, so it is only checked to be larger than the long note.
    EXPECT_GT(size.at("fileBytes").get<std::uint64_t>(), text.size());

    EXPECT_EQ(call("history_clear", Json::object()).value(), Json(nullptr));
    EXPECT_EQ(kept("n.md"), std::vector<Kept>{});
    // n.md is still gone from the vault, but the list of deleted notes is drawn from the history,
    // so clearing empties it too.
    EXPECT_EQ(call("history_deleted", Json::object()).value(), Json::array());
    EXPECT_EQ(call("history_size", Json::object()).value().at("bytes"), 0);
    // Neither count can be negative, so a sum of 0 shows that both the versions and their stored
    // texts are gone.
    EXPECT_EQ(versions_on_disk("SELECT (SELECT count(*) FROM versions) + (SELECT count(*) FROM contents)"), 0);
    // And goes on keeping.
    write_text(vault / "n.md", "again");
    ASSERT_TRUE(call("write_file", {{"path", "n.md"}, {"content", "and again"}}));
    EXPECT_EQ(kept("n.md"), (std::vector<Kept>{{"typed", "again"}}));
}

TEST_F(HistoryCommands, TheDiskThreadPacksAndTrimsByItselfWhenIdle) {
    // Trimming goes by a clock 200 days on: everything recorded now is old
    // enough to go, all but each note's newest 20.
    HistoryKeeper later{data.path(), Durability::ProcessCrash,
                        [] { return history_now_ms() + 200 * kDayMs; }};
    // The keeper and this context are declared outside the block below because the worker's jobs
    // and idle work refer to them; they must outlive the worker.
    CommandContext on_worker{state, {}, {}, &later};
    {
        SerialWorker worker;
        worker.set_idle_work(std::chrono::milliseconds(20), [&](const std::function<bool()>& interrupted) {
            return later.idle_work(interrupted);
        });
        // The first of the 31 writes finds no file to replace, so 30 versions are recorded, and
        // trimming to the newest 20 drops 10.
        for (int edit = 0; edit < 31; ++edit) {
            // edit is captured by value, since a job may run after the loop has moved on.
            worker.post([&, edit]() -> SerialWorker::Answer {
                // EXPECT and not ASSERT: ASSERT returns without a value, which does not compile in
                // a lambda that returns an Answer.
                EXPECT_TRUE(command_table().dispatch(
                    on_worker, "write_file", {{"path", "n.md"}, {"content", testing::note_text(2, edit, 8000)}}));
                return {};
            });
        }
        // No command asks for it: the worker packs the 30 texts and trims to 20 versions once it is quiet.
        EXPECT_TRUE(eventually([&] {
            // Both counts must hold in the same look. Until the database exists each is -1, so the
            // wait cannot end before any write has run.
            return versions_on_disk("SELECT count(*) FROM unpacked") == 0 && versions_on_disk() == 20;
        })) << versions_on_disk("SELECT count(*) FROM unpacked") << " unpacked, " << versions_on_disk() << " versions";
    }
    // The stored texts must go along with the versions trimmed; each version left has a text of
    // its own, so 20 remain.
    EXPECT_EQ(versions_on_disk("SELECT count(*) FROM contents"), 20);
    // Edit 30 is the last one written. Packing and trimming work on the history only and leave the
    // note alone.
    EXPECT_EQ(read_text(vault / "n.md"), testing::note_text(2, 30, 8000));
}

// Both vaults hold an n.md, so a history kept by path alone would mix them. The database's path is
// made from the data folder and the vault's path together, and the same keeper has to change
// databases when the vault changes.
TEST_F(HistoryCommands, ANewVaultGetsItsOwnHistory) {
    TempDir other;
    ASSERT_TRUE(call("write_file", {{"path", "n.md"}, {"content", "a"}}));
    ASSERT_TRUE(call("write_file", {{"path", "n.md"}, {"content", "b"}}));
    ASSERT_TRUE(call("set_vault_path", {{"path", other.path().string()}}));
    EXPECT_EQ(kept("n.md"), std::vector<Kept>{});
    ASSERT_TRUE(call("write_file", {{"path", "n.md"}, {"content", "c"}}));
    ASSERT_TRUE(call("write_file", {{"path", "n.md"}, {"content", "d"}}));
    EXPECT_EQ(kept("n.md"), (std::vector<Kept>{{"typed", "c"}}));
    EXPECT_EQ(testing::on_disk(history_database_path(data.path(), other.path()), "SELECT count(*) FROM versions"), 1);
    EXPECT_EQ(versions_on_disk(), 1);  // the first vault's, untouched
}

TEST_F(HistoryCommands, AHistoryThatCannotBeWrittenLeavesEveryCommandWorkingAndSaysSo) {
    // Root is not held back by mode bits, so the commands run as an ordinary user. That user needs
    // write access to the two temporary folders and, further down, to the notes, so that the
    // history folder is the only thing that refuses.
    for (const auto* dir : {&data, &vault}) ::chmod(dir->path().c_str(), 0777);
    fs::create_directories(data / "history");
    ::chmod((data / "history").c_str(), 0555);
    write_text(vault / "n.md", "before");
    write_text(vault / "gone.md", "last words");
    for (const auto& file : {vault / "n.md", vault / "gone.md"}) ::chmod(file.c_str(), 0666);

    const auto answers = testing::as_ordinary_user([&] {
        HistoryKeeper child_keeper{data.path()};
        CommandContext child{state, {}, {}, &child_keeper};
        // Gathers one line for each command, in order, with "error: " before a failure, so the
        // checks below can go by line number.
        std::string out;
        for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
                 {"write_file", {{"path", "n.md"}, {"content", "after"}}},
                 {"write_file", {{"path", "new.md"}, {"content", "fresh"}}},  // replaces nothing: needs no history
                 {"move_path", {{"from", "n.md"}, {"to", "m.md"}}},
                 {"delete_path", {{"path", "gone.md"}, {"permanent", true}}},
                 {"history_record", {{"path", "m.md"}, {"content", "discarded"}, {"origin", "outside"}}},
             }) {
            const auto result = command_table().dispatch(child, name, args);
            out += (result ? result->text : "error: " + result.error().message) + "\n";
        }
        return out;
    });
    std::vector<Json> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = answers.find('\n', from)) != std::string::npos; from = end + 1) {
        // Parsed with exceptions off: the line of the failed command is not JSON and becomes a
        // discarded value, which is checked for below.
        lines.push_back(Json::parse(answers.substr(from, end - from), nullptr, false));
    }
    ASSERT_EQ(lines.size(), 5u) << answers;
    // The empty default makes a missing note fail the next check with the full answers shown,
    // where a plain lookup would throw.
    const std::string reason = lines[0].value("historyNotKept", "");
    EXPECT_TRUE(reason.starts_with("The local history could not be kept: ")) << answers;
    // n.md was there before, so this write created nothing; its old text could not be kept, yet
    // the new one is still written.
    EXPECT_EQ(lines[0].at("created"), false);
    EXPECT_EQ(lines[1].at("created"), true);
    EXPECT_FALSE(lines[1].contains("historyNotKept"));
    // The bare value the command would have answered sits under "value", next to the same reason
    // as in the first answer.
    EXPECT_EQ(lines[2], (Json{{"value", "m.md"}, {"historyNotKept", reason}}));
    EXPECT_EQ(lines[3], (Json{{"value", nullptr}, {"historyNotKept", reason}}));
    // Keeping a text is all this command does: it fails, with the same reason.
    EXPECT_TRUE(lines[4].is_discarded()) << answers;
    EXPECT_NE(answers.find("error: " + reason), std::string::npos) << answers;

    // m.md holds "after", so both the write and the move that followed it took effect without a
    // history.
    EXPECT_EQ(read_text(vault / "m.md"), "after");
    EXPECT_EQ(read_text(vault / "new.md"), "fresh");
    EXPECT_FALSE(fs::exists(vault / "n.md"));
    EXPECT_FALSE(fs::exists(vault / "gone.md"));
    // The failed attempts leave nothing behind in the history folder.
    EXPECT_EQ(testing::names_in(data / "history"), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvane
