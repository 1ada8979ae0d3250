/*
 * Checks the disk worker's contract: jobs run one after another off the test's thread, and the
 * answer each job returns is run later where the GLib context is dispatched. A test posts jobs,
 * then pumps that context with `loop.run_until` until the answers it expects have come, so both
 * posting and answering happen on the test's thread. Order is judged by comparing the number given
 * at posting with the place of arrival. Further tests cover a throwing job, a long listing,
 * stopping with answers undelivered, and idle work between jobs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

#include "run/command_table.hpp"
#include "run/serial_worker.hpp"
#include "own_main_context.hpp"
#include "temp_dir.hpp"
#include "vault/file_ops.hpp"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::names_in;
using testing::read_text;
using testing::OwnContext;
using testing::TempDir;
using testing::write_text;

struct Answered {
    // Given when the command is posted, so it equals the index in `answers` only if the answers
    // arrive in posting order.
    std::size_t seq;
    std::string text;  // the JSON answer, or "error: <text>"
    std::thread::id thread;
};

class SerialWorkerTest : public ::testing::Test {
protected:
    TempDir dir;
    VaultState state{dir.path()};
    CommandContext context{state, {}};
    OwnContext loop;
    std::vector<Answered> answers;  // touched only on the test's thread
    std::size_t posted = 0;

    // Queues one command as the desktop host does: it runs on the worker,
    // its answer comes back through the answer context.
    void post(SerialWorker& worker, std::string name, Json args) {
        const std::size_t seq = posted++;
        // The job runs after `post` has returned, so it owns its name and arguments; the fixture
        // itself is reached through `this` and must outlive the worker.
        worker.post([this, seq, name = std::move(name), args = std::move(args)]() -> SerialWorker::Answer {
            const auto result = command_table().dispatch(context, name, args);
            std::string text = result ? result->text : "error: " + result.error().message;
            // A write's stamp differs every run: the order is what these tests read.
            text = std::regex_replace(text, std::regex(R"(,"stamp":"[^"]*")"), "");
            // The text is moved into the answer, which alone touches `answers`; the job never
            // does, so the vector needs no lock.
            return [this, seq, text = std::move(text)] {
                answers.push_back({seq, text, std::this_thread::get_id()});
            };
        });
    }
};

TEST_F(SerialWorkerTest, InterleavedWritesAndReadsOfOnePathAnswerInOrderWithTheirTexts) {
    SerialWorker worker(loop.context);
    constexpr int kRounds = 300;
    for (int i = 0; i < kRounds; ++i) {
        post(worker, "write_file", {{"path", "n.md"}, {"content", "v" + std::to_string(i)}});
        post(worker, "read_file", {{"path", "n.md"}});
    }
    // Waits for 600 answers, two for each of the 300 rounds.
    loop.run_until([&] { return answers.size() == posted; });

    for (std::size_t k = 0; k < answers.size(); ++k) {
        ASSERT_EQ(answers[k].seq, k) << "answers out of order";
        EXPECT_EQ(answers[k].thread, std::this_thread::get_id()) << "answered off the answer context";
        // Even answers belong to writes and odd ones to reads: k = 5 gives round 2 and a read, so
        // "v2" in JSON quotes is expected. Only the write at k = 0 creates the file.
        const int round = static_cast<int>(k / 2);
        const std::string expected = k % 2 == 0 ? (round == 0 ? R"({"created":true})" : R"({"created":false})")
                                                : "\"v" + std::to_string(round) + "\"";
        EXPECT_EQ(answers[k].text, expected) << "answer " << k;
    }
    EXPECT_EQ(read_text(dir / "n.md"), "v" + std::to_string(kRounds - 1));
}

TEST_F(SerialWorkerTest, WritesMovesAndReadsAnswerInArrivalOrder) {
    struct Step {
        std::string name;
        Json args;
        std::string answer;
    };
    // Each step depends on those before it. The second move fails because b.md is still there, and
    // the same source can move to sub/b.md later only because the failed move left a.md in place.
    // Any reordering changes at least one answer.
    const Step steps[] = {
        {"write_file", {{"path", "a.md"}, {"content", "one"}}, R"({"created":true})"},
        {"move_path", {{"from", "a.md"}, {"to", "b.md"}}, "\"b.md\""},
        {"read_file", {{"path", "b.md"}}, "\"one\""},
        {"read_file", {{"path", "a.md"}}, "error: No such file or directory (os error 2)"},
        {"write_file", {{"path", "a.md"}, {"content", "two"}}, R"({"created":true})"},
        {"move_path", {{"from", "a.md"}, {"to", "b.md"}}, "error: A file or folder already exists at the destination"},
        {"delete_path", {{"path", "b.md"}, {"permanent", true}}, "null"},
        {"move_path", {{"from", "a.md"}, {"to", "sub/b.md"}}, "\"sub/b.md\""},
        {"read_file", {{"path", "sub/b.md"}}, "\"two\""},
        {"create_file", {{"path", "sub/b.md"}, {"content", "three"}}, "error: A file or folder already exists at that path"},
        {"list_files", Json::object(), R"(["sub/b.md"])"},
    };
    {
        SerialWorker worker(loop.context);
        for (const auto& step : steps) post(worker, step.name, step.args);
        // Must come before the worker's scope ends, since answers still waiting when a worker
        // stops are dropped.
        loop.run_until([&] { return answers.size() == std::size(steps); });
    }
    for (std::size_t k = 0; k < std::size(steps); ++k) {
        EXPECT_EQ(answers[k].seq, k);
        EXPECT_EQ(answers[k].text, steps[k].answer) << steps[k].name << " (step " << k << ")";
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"sub"});
    EXPECT_EQ(read_text(dir / "sub/b.md"), "two");
}

TEST_F(SerialWorkerTest, AJobThatRunsOutOfMemoryMakingItsAnswerLeavesTheDiskThreadRunning) {
    SerialWorker worker(loop.context);
    post(worker, "write_file", {{"path", "a.md"}, {"content", "before"}});
    // Posted directly rather than through the fixture's `post`, so it takes no number and records
    // no answer; that is why two answers, not three, are awaited below.
    worker.post([]() -> SerialWorker::Answer { throw std::bad_alloc(); });
    post(worker, "read_file", {{"path", "a.md"}});
    loop.run_until([&] { return answers.size() == 2; });
    EXPECT_EQ(answers[1].text, "\"before\"");
}

TEST_F(SerialWorkerTest, TheAnswerContextKeepsDispatchingWhileALongListingRuns) {
    // A tree large enough that listing it is a real walk.
    for (int folder = 0; folder < 100; ++folder) {
        for (int file = 0; file < 30; ++file) {
            write_text(dir / ("f" + std::to_string(folder)) / ("n" + std::to_string(file) + ".md"), "x");
        }
    }
    SerialWorker worker(loop.context);
    std::promise<void> ticked;
    auto ticked_seen = ticked.get_future();
    std::atomic<bool> job_finished{false};
    bool tick_ran_before_the_job_finished = false;
    bool tick_ran_on_the_test_thread = false;
    // Empty until the answer has run. A failed listing or a context that never ran stores a JSON
    // null instead, which still ends the wait and then fails the array check.
    std::optional<Json> tree;

    // GLib takes a plain function pointer, which cannot capture, so the callback gets everything
    // it needs through this struct.
    struct Tick {
        std::promise<void>* ticked;
        std::atomic<bool>* job_finished;
        bool* before;
        bool* on_test_thread;
        std::thread::id test_thread;
    } tick{&ticked, &job_finished, &tick_ran_before_the_job_finished, &tick_ran_on_the_test_thread,
           std::this_thread::get_id()};

    worker.post([&]() -> SerialWorker::Answer {
        // Something else for the answer context to do while the job runs;
        // with the job on the context's own thread it could never run.
        GSource* source = g_idle_source_new();
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                auto* t = static_cast<Tick*>(data);
                *t->before = !t->job_finished->load();
                *t->on_test_thread = std::this_thread::get_id() == t->test_thread;
                // Comes last because it releases the waiting job, which sets `job_finished` right
                // after; the flags must be written by then. Removing the source afterwards keeps
                // the promise from being set twice.
                t->ticked->set_value();
                return G_SOURCE_REMOVE;
            },
            &tick, nullptr);
        g_source_attach(source, loop.context);
        // The context holds its own reference once the source is attached, so this gives up only
        // the creator's.
        g_source_unref(source);

        auto listed = command_table().dispatch(context, "list_tree", Json::object());
        // Not a speed limit: only a way out if the context never dispatches.
        const bool context_ran = ticked_seen.wait_for(60s) == std::future_status::ready;
        // Set only after the wait, so the tick finds it false unless the wait ran out first.
        job_finished = true;
        return [&, listed = std::move(listed), context_ran] {
            tree = context_ran && listed ? Json::parse(listed->text) : Json(nullptr);
        };
    });
    loop.run_until([&] { return tree.has_value(); });

    EXPECT_TRUE(tick_ran_before_the_job_finished);
    EXPECT_TRUE(tick_ran_on_the_test_thread);
    ASSERT_TRUE(tree->is_array()) << "the context did not run while the listing's job was busy";
    ASSERT_EQ(tree->size(), 100u);
    std::size_t files = 0;
    for (const auto& folder : *tree) files += folder.at("children").size();
    EXPECT_EQ(files, 3000u);
}

TEST_F(SerialWorkerTest, StoppingRunsEveryQueuedJobAndDropsTheirAnswersOnTheStoppingThread) {
    // Notes the thread each answer is released on.
    struct Releases {
        std::mutex mutex;
        std::vector<std::thread::id> threads;
    } releases;
    // Cannot be copied, and is held by a unique pointer in the answer, so moving the answer about
    // records nothing and each answer adds exactly one thread when destroyed.
    struct Release {
        explicit Release(Releases* into) : into(into) {}
        Release(const Release&) = delete;
        ~Release() {
            std::lock_guard lock(into->mutex);
            into->threads.push_back(std::this_thread::get_id());
        }
        Releases* into;
    };
    std::atomic<int> ran{0};
    {
        // Leaving this scope stops the worker, which must first finish the jobs still queued; the
        // counts below are read only after that.
        SerialWorker worker(loop.context);
        for (int i = 0; i < 50; ++i) {
            worker.post([&, i]() -> SerialWorker::Answer {
                (void)write_file(state, "last.md", std::to_string(i));
                ++ran;
                return [release = std::make_unique<Release>(&releases)] {
                    ADD_FAILURE() << "an answer ran although the context was never dispatched";
                };
            });
        }
        // The context is never dispatched: every answer is still waiting when the worker goes.
    }
    EXPECT_EQ(ran.load(), 50);
    // The last job wrote "49", so this also shows that the queue was drained in order.
    EXPECT_EQ(read_text(dir / "last.md"), "49");
    ASSERT_EQ(releases.threads.size(), 50u) << "answers were kept after the worker stopped";
    for (const auto& thread : releases.threads) {
        EXPECT_EQ(thread, std::this_thread::get_id()) << "answers must be released where they would have run";
    }
    EXPECT_FALSE(g_main_context_pending(loop.context)) << "a delivery was left attached to the context";
}

TEST_F(SerialWorkerTest, IdleWorkWaitsForAQuietMomentAndGivesWayToTheNextJob) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    const auto note = [&](std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
        changed.notify_all();
    };
    // Returns a copy taken under the lock, which on a timeout may hold fewer events than asked
    // for; the comparison then fails instead of the test hanging.
    const auto once_there_are = [&](std::size_t count) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 60s, [&] { return events.size() >= count; });  // the limit only bounds a hang
        return events;
    };
    const auto job = [&](std::string name) {
        // An empty answer: these jobs report through `note`, so this test never needs to dispatch
        // the context.
        return [&note, name]() -> SerialWorker::Answer {
            note(name);
            return {};
        };
    };
    SerialWorker worker(loop.context);
    int steps = 0;
    // Returning true means work is left, to be taken up at the next quiet moment; false means none
    // until another job has run. The first call spins until interrupted and returns true, the
    // second follows job 2 and returns false, and the third follows job 3.
    worker.set_idle_work(20ms, [&](const std::function<bool()>& interrupted) {
        if (++steps > 1) {
            note("idle, done");
            return false;
        }
        // A long step: it goes on until a job waits.
        note("idle");
        while (!interrupted()) std::this_thread::yield();
        note("interrupted");
        return true;
    });
    worker.post(job("job 1"));
    // Seeing "idle" here proves the long step has begun, so job 2 arrives in the middle of it and
    // has to interrupt it.
    EXPECT_EQ(once_there_are(2), (std::vector<std::string>{"job 1", "idle"}));
    worker.post(job("job 2"));
    // The step ends early, the job runs, and the work left is taken up at the next quiet moment.
    EXPECT_EQ(once_there_are(5), (std::vector<std::string>{"job 1", "idle", "interrupted", "job 2", "idle, done"}));
    // Done: nothing more until another job.
    worker.post(job("job 3"));
    EXPECT_EQ(once_there_are(7),
              (std::vector<std::string>{"job 1", "idle", "interrupted", "job 2", "idle, done", "job 3", "idle, done"}));
}

}  // namespace
}  // namespace quorvane
