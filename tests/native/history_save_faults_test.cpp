// Saves that keep the local history, when things go wrong: the saving
// process killed at any moment, and no room left for the history. A child
// process runs the command table on a real vault and a real history, as the
// disk thread does; the checks read what is on disk afterwards.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "history/content_codec.hpp"
#include "history/history_location.hpp"
#include "history/history_store.hpp"
#include "history_disk.hpp"
#include "run/command_table.hpp"
#include "run/history_keeper.hpp"
#include "temp_dir.hpp"
#include "vault/file_ops.hpp"

namespace quorvane {
namespace {

using testing::names_in;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// The note's text at each generation: its first line names the generation,
// so a text read back can be checked whole against what was written.
std::string generation_text(int generation) {
    return "generation " + std::to_string(generation) + "\n" +
           testing::note_text(static_cast<std::uint32_t>(generation % 7), generation, 48 * 1024);
}

int generation_of(const std::string& text) {
    int generation = -1;
    return std::sscanf(text.c_str(), "generation %d", &generation) == 1 ? generation : -1;
}

// Versions of `path` whose text is exactly `text`, looked up by its hash.
std::int64_t versions_with_text(const fs::path& database, const std::string& path, const std::string& text) {
    const std::string sql = "SELECT count(*) FROM versions v JOIN contents c ON c.id = v.content WHERE v.path = '" +
                            path + "' AND c.hash = x'" + hash_hex(content_hash(text)) + "'";
    return testing::on_disk(database, sql.c_str());
}

TEST(HistorySaveFaults, ASaveKilledAtAnyMomentLeavesAWholeNoteWhosePreviousTextIsInTheHistory) {
    TempDir data;
    TempDir vault;
    const fs::path database = history_database_path(data.path(), vault.path());
    write_text(vault / "note.md", generation_text(0));
    std::mt19937 random(23);
    int highest = 0;
    for (int round = 0; round < 100; ++round) {
        int acks[2];
        ASSERT_EQ(::pipe(acks), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(acks[0]);
            VaultState state{vault.path()};
            HistoryKeeper keeper{data.path()};
            CommandContext context{state, {}, {}, &keeper};
            const auto current = read_file(state, "note.md");
            if (!current) ::_exit(2);
            for (int generation = generation_of(*current) + 1;; ++generation) {
                const auto saved = command_table().dispatch(
                    context, "write_file", {{"path", "note.md"}, {"content", generation_text(generation)}});
                if (!saved || saved->text.find("historyNotKept") != std::string::npos) ::_exit(3);
                if (::write(acks[1], "s", 1) != 1) ::_exit(4);
            }
        }
        ::close(acks[1]);
        // Killed after a few acknowledged saves, somewhere in the next ones:
        // in its read, its history record, its file write or its rename.
        const int after = std::uniform_int_distribution<int>(0, 2)(random);
        for (int seen = 0; seen < after;) {
            pollfd ready{acks[0], POLLIN, 0};
            ASSERT_EQ(::poll(&ready, 1, 60000), 1) << "the saving child hangs";  // only a bound on a hang
            char byte;
            ASSERT_EQ(::read(acks[0], &byte, 1), 1) << "the saving child stopped early";
            ++seen;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 8000)(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(acks[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the child exited " << WEXITSTATUS(status);

        const std::string text = read_text(vault / "note.md");
        const int generation = generation_of(text);
        ASSERT_EQ(text, generation_text(generation)) << "round " << round << ": a torn note of " << text.size() << " bytes";
        ASSERT_GE(generation, highest) << "round " << round << ": the note went back";
        highest = generation;
        {
            // Opening takes in what the killed run left in the spool.
            auto store = HistoryStore::open(database);
            ASSERT_TRUE(store) << "round " << round << ": " << store.error().message;
        }
        if (generation > 0) {
            ASSERT_GE(versions_with_text(database, "note.md", generation_text(generation - 1)), 1)
                << "round " << round << ": generation " << generation - 1 << " is on disk in neither place";
        }
    }
    EXPECT_GT(highest, 0);
    // The history the kills left opens and is whole.
    auto store = HistoryStore::open(database);
    ASSERT_TRUE(store) << store.error().message;
    EXPECT_TRUE(store->check_integrity());
}

TEST(HistorySaveFaults, NoRoomForTheHistoryLeavesTheNoteWholeAndTheAnswerSaysSo) {
    const std::string previous = testing::note_text(9, 0, 256 * 1024);
    const struct {
        const char* name;
        std::string next;
        bool saved;
    } cases[] = {
        {"a short text still fits", "short and new", true},
        {"a text as long fits nowhere", testing::note_text(9, 1, 256 * 1024), false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        TempDir data;
        TempDir vault;
        write_text(vault / "note.md", previous);
        const fs::path database = history_database_path(data.path(), vault.path());
        {
            // The history exists beforehand, as it does after the first save.
            VaultState state{vault.path()};
            HistoryKeeper keeper{data.path()};
            CommandContext context{state, {}, {}, &keeper};
            ASSERT_TRUE(command_table().dispatch(context, "history_versions", {{"path", "note.md"}}));
        }
        // Room for the database and its index of the log, not for the previous text in the log.
        const std::size_t limit = std::max<std::size_t>(fs::file_size(database), 32 * 1024) + 32 * 1024;
        const std::string answer = testing::in_child_with_file_size_limit(limit, [&] {
            VaultState state{vault.path()};
            HistoryKeeper keeper{data.path()};
            CommandContext context{state, {}, {}, &keeper};
            const auto saved =
                command_table().dispatch(context, "write_file", {{"path", "note.md"}, {"content", each.next}});
            return saved ? saved->text : "error: " + std::string(kind_name(saved.error().kind));
        });
        if (each.saved) {
            const Json json = Json::parse(answer, nullptr, false);
            ASSERT_TRUE(json.is_object()) << answer;
            EXPECT_EQ(json.at("created"), false);
            const std::string reason = json.value("historyNotKept", "");
            // The words depend on where the write stopped (SQLite's "disk I/O error", or no room).
            EXPECT_TRUE(reason.starts_with("The local history could not be kept: The local history at ") ||
                        reason.starts_with("The local history could not be kept: There is no room left on the disk"))
                << answer;
            EXPECT_EQ(read_text(vault / "note.md"), each.next);
        } else {
            EXPECT_EQ(answer, "error: too-large");
            EXPECT_EQ(read_text(vault / "note.md"), previous);
        }
        EXPECT_EQ(names_in(vault.path()), std::vector<std::string>{"note.md"});
        // The history is whole and holds nothing half kept.
        auto store = HistoryStore::open(database);
        ASSERT_TRUE(store) << store.error().message;
        EXPECT_TRUE(store->check_integrity());
        EXPECT_EQ(store->versions("note.md")->size(), 0u);
    }
}

}  // namespace
}  // namespace quorvane
