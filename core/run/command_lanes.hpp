#pragma once
// Where a checked command runs, by its entry's `runs_on`: the disk thread
// one at a time in arrival order, a pool of workers side by side, or at once
// on the caller's thread. A read the user waits for passes a long command on
// the disk thread (its entry's `queueing`) on a reading lane of its own, when
// no other write is waiting. Every answer is handed back on the answer
// context, so the caller answers the page from one thread.
#include <glib.h>

#include <functional>
#include <memory>

#include "run/command_table.hpp"
#include "run/serial_worker.hpp"

namespace quorvane {

class CommandLanes {
public:
    // Runs on the answer context's thread (at once for an Immediate command).
    using Reply = std::move_only_function<void(CommandResult)>;

    // `disk`: the serial lane, shared with the host's own disk work; it and
    // `context` must outlive the lanes. `answers`: nullptr is the default
    // main context.
    CommandLanes(SerialWorker& disk, CommandContext& context, GMainContext* answers = nullptr);
    // Never waits for running background commands: a folder picker or a
    // provider call may still be waiting. Their answers are dropped.
    ~CommandLanes();

    CommandLanes(const CommandLanes&) = delete;
    CommandLanes& operator=(const CommandLanes&) = delete;

    // `command` must outlive its run (the table's entries do).
    // Call from the answer context's thread, as the answers come there.
    void submit(const CommandSpec& command, Json args, Reply reply);

    // What the disk thread holds, as this side knows it: counted when sent,
    // and again when answered on the answer context.
    struct DiskLoad {
        int long_commands = 0;
        int other_writes = 0;  // sent and not answered: a read must stay behind them
    };

private:
    static void run_call(gpointer call, gpointer lanes);
    void post_serial(SerialWorker& lane, const CommandSpec& command, Json args, Reply reply);

    SerialWorker& disk_;
    SerialWorker reading_;  // reads passing a long command, one at a time
    std::shared_ptr<DiskLoad> load_ = std::make_shared<DiskLoad>();
    CommandContext& context_;
    GMainContext* answers_;
    GThreadPool* workers_;
};

}  // namespace quorvane
