#include "run/command_lanes.hpp"

#include <memory>
#include <utility>

namespace quorvane {

namespace {

// One background command: runs on a worker, answers on the answer context.
struct Call {
    const CommandSpec* command;
    Json args;
    CommandLanes::Reply reply;
    CommandResult result = fail("");
};

gboolean answer_call(gpointer data) {
    auto* call = static_cast<Call*>(data);
    call->reply(std::move(call->result));
    return G_SOURCE_REMOVE;
}

void drop_call(gpointer data) { delete static_cast<Call*>(data); }

}  // namespace

CommandLanes::CommandLanes(SerialWorker& disk, CommandContext& context, GMainContext* answers)
    : disk_(disk),
      reading_(answers),
      context_(context),
      answers_(g_main_context_ref(answers ? answers : g_main_context_default())),
      workers_(g_thread_pool_new(&CommandLanes::run_call, this, 4, FALSE, nullptr)) {}

CommandLanes::~CommandLanes() {
    if (workers_) g_thread_pool_free(workers_, TRUE, FALSE);
    g_main_context_unref(answers_);
}

void CommandLanes::run_call(gpointer data, gpointer self) {
    auto* lanes = static_cast<CommandLanes*>(self);
    auto* call = static_cast<Call*>(data);
    call->result = run_command(*call->command, lanes->context_, call->args);
    // The answer context owns the call from here, and frees it there.
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, answer_call, call, drop_call);
    g_source_attach(source, lanes->answers_);
    g_source_unref(source);
}

void CommandLanes::submit(const CommandSpec& command, Json args, Reply reply) {
    switch (command.runs_on) {
        case RunsOn::Immediate:
            // Queued behind nothing: a stop must not wait for the work it stops.
            reply(run_command(command, context_, args));
            return;
        case RunsOn::Serial: {
            DiskLoad& load = *load_;
            if (command.queueing == Queueing::PassesLong && load.long_commands > 0 && load.other_writes == 0) {
                post_serial(reading_, command, std::move(args), std::move(reply));
                return;
            }
            const bool is_long = command.queueing == Queueing::Long;
            const bool is_write = !is_long && command.effect == Effect::MayChange;
            if (is_long) ++load.long_commands;
            if (is_write) ++load.other_writes;
            // Counted down as the answer arrives, on the thread that counted up.
            post_serial(disk_, command, std::move(args),
                        [load = load_, is_long, is_write, reply = std::move(reply)](CommandResult result) mutable {
                            if (is_long) --load->long_commands;
                            if (is_write) --load->other_writes;
                            reply(std::move(result));
                        });
            return;
        }
        case RunsOn::Background: {
            auto call = std::make_unique<Call>(Call{&command, std::move(args), std::move(reply)});
            g_thread_pool_push(workers_, call.release(), nullptr);
            return;
        }
    }
}

void CommandLanes::post_serial(SerialWorker& lane, const CommandSpec& command, Json args, Reply reply) {
    // The lane keeps arrival order, and its answers come back in it too.
    // The job holds no pointer to the lanes: queued writes still run after they are gone.
    lane.post([&context = context_, &command, args = std::move(args), reply = std::move(reply)]() mutable
              -> SerialWorker::Answer {
        auto result = run_command(command, context, args);
        return [reply = std::move(reply), result = std::move(result)]() mutable { reply(std::move(result)); };
    });
}

}  // namespace quorvane
