#pragma once
// Where a checked command runs, by its entry's `runs_on`: the disk thread
// one at a time in arrival order, a pool of workers side by side, or at once
// on the caller's thread. Every answer is handed back on the answer context,
// so the caller answers the page from one thread.
#include <glib.h>

#include <functional>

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
    void submit(const CommandSpec& command, Json args, Reply reply);

private:
    static void run_call(gpointer call, gpointer lanes);

    SerialWorker& disk_;
    CommandContext& context_;
    GMainContext* answers_;
    GThreadPool* workers_;
};

}  // namespace quorvane
