#include "run/command_lanes.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "own_main_context.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::read_text;
using testing::OwnContext;
using testing::TempDir;
using testing::write_text;

struct Answer {
    std::string name;
    CommandResult result;
    std::thread::id thread;
};

class CommandLanesTest : public ::testing::Test {
protected:
    TempDir dir;
    VaultState state{dir.path()};
    CommandContext context{state, {}};
    OwnContext loop;
    std::vector<Answer> answers;  // touched only on the test's thread

    void submit(CommandLanes& lanes, const std::string& name, Json args) {
        ASSERT_FALSE(command_table().refusal(name, args));
        lanes.submit(*command_table().find(name), std::move(args), [this, name](CommandResult result) {
            answers.push_back({name, std::move(result), std::this_thread::get_id()});
        });
    }
};

// A page (or anything posing as one) that asks for the stamps of 100,000
// paths must not hold the note the user opens behind that answer.
TEST_F(CommandLanesTest, ReadIssuedBehindAHundredThousandPathStatAnswersFirst) {
    const std::string deep = "a/b/c/d/e/f/g/h";
    write_text(dir / deep / "note.md", "deep");
    write_text(dir / "open.md", "the note opened");
    Json paths = Json::array();
    paths.push_back(deep + "/note.md");
    for (int i = 1; i < 100'000; ++i) paths.push_back("gone/missing-" + std::to_string(i) + ".md");
    paths.push_back(deep + "/note.md");  // a path sent twice is answered once

    SerialWorker disk(loop.context);
    CommandLanes lanes(disk, context, loop.context);
    submit(lanes, "stat_files", {{"paths", paths}});
    submit(lanes, "read_file", {{"path", "open.md"}});
    submit(lanes, "write_file", {{"path", "open.md"}, {"content", "saved"}});
    submit(lanes, "read_file", {{"path", "open.md"}});
    loop.run_until([&] { return answers.size() == 4; });

    // The disk commands keep their order among themselves and come before the stat.
    ASSERT_EQ(answers[0].name, "read_file");
    ASSERT_TRUE(answers[0].result) << answers[0].result.error().message;
    EXPECT_EQ(answers[0].result->text, "\"the note opened\"");
    EXPECT_EQ(answers[1].name, "write_file");
    ASSERT_EQ(answers[2].name, "read_file");
    ASSERT_TRUE(answers[2].result);
    EXPECT_EQ(answers[2].result->text, "\"saved\"");
    ASSERT_EQ(answers[3].name, "stat_files");
    for (const auto& answer : answers) EXPECT_EQ(answer.thread, std::this_thread::get_id()) << answer.name;

    // The long stat still answers every path, in the order sent.
    ASSERT_TRUE(answers[3].result) << answers[3].result.error().message;
    // Read back by key (an insertion-ordered object walks every key to add one).
    const auto stamps = nlohmann::json::parse(answers[3].result->text);
    EXPECT_EQ(stamps.size(), 100'000u);
    EXPECT_EQ(answers[3].result->text.find('"' + deep + "/note.md\""), 1u) << "the first path sent comes first";
    EXPECT_TRUE(stamps.at(deep + "/note.md").is_string());
    EXPECT_TRUE(stamps.at("gone/missing-99999.md").is_null());
    EXPECT_EQ(read_text(dir / "open.md"), "saved");
}

// Opening a note while a long command (a move with its links, a folder onto
// another drive) holds the disk thread answers at once; a read sent after a
// write still waits for that write.
TEST_F(CommandLanesTest, AReadPassesALongCommandButNeverAWriteSentBeforeIt) {
    write_text(dir / "open.md", "the note opened");
    std::promise<void> release_first;
    std::promise<void> release_second;
    std::shared_future<void> first = release_first.get_future().share();
    std::shared_future<void> second = release_second.get_future().share();
    const auto holding = [](std::shared_future<void> until) {
        return CommandSpec{"long_move", {}, RunsOn::Serial,
                           [until](CommandContext&, const Json&) -> CommandResult {
                               until.wait();
                               return JsonText{"null"};
                           },
                           Effect::MayChange, Queueing::Long};
    };
    const CommandSpec first_move = holding(first);
    const CommandSpec second_move = holding(second);
    const auto submit_spec = [&](CommandLanes& lanes, const CommandSpec& spec) {
        lanes.submit(spec, Json::object(), [this, name = spec.name](CommandResult result) {
            answers.push_back({name, std::move(result), std::this_thread::get_id()});
        });
    };

    SerialWorker disk(loop.context);
    CommandLanes lanes(disk, context, loop.context);
    submit_spec(lanes, first_move);
    submit(lanes, "read_file", {{"path", "open.md"}});
    submit(lanes, "list_files", Json::object());
    loop.run_until([&] { return answers.size() == 2; });  // while the move still holds the disk thread
    EXPECT_EQ(answers[0].name, "read_file");
    ASSERT_TRUE(answers[0].result);
    EXPECT_EQ(answers[0].result->text, "\"the note opened\"");
    EXPECT_EQ(answers[1].name, "list_files");
    release_first.set_value();
    loop.run_until([&] { return answers.size() == 3; });
    EXPECT_EQ(answers[2].name, "long_move");

    answers.clear();
    submit_spec(lanes, second_move);
    submit(lanes, "write_file", {{"path", "open.md"}, {"content", "saved"}});
    submit(lanes, "read_file", {{"path", "open.md"}});
    release_second.set_value();
    loop.run_until([&] { return answers.size() == 3; });
    EXPECT_EQ(answers[0].name, "long_move");
    EXPECT_EQ(answers[1].name, "write_file");
    ASSERT_EQ(answers[2].name, "read_file");
    ASSERT_TRUE(answers[2].result);
    EXPECT_EQ(answers[2].result->text, "\"saved\"");
    for (const auto& answer : answers) EXPECT_EQ(answer.thread, std::this_thread::get_id()) << answer.name;
}

// A stop runs at once on the caller's thread, before anything queued answers.
TEST_F(CommandLanesTest, ImmediateCommandAnswersBeforeReturning) {
    SerialWorker disk(loop.context);
    CommandLanes lanes(disk, context, loop.context);
    submit(lanes, "read_file", {{"path", "none.md"}});
    submit(lanes, "cancel_ai_chat", {{"requestId", "r1"}});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].name, "cancel_ai_chat");
    EXPECT_TRUE(answers[0].result);
    loop.run_until([&] { return answers.size() == 2; });
    EXPECT_FALSE(answers[1].result);
}

}  // namespace
}  // namespace quorvane
