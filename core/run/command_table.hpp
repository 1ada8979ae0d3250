#pragma once
// The command table: every command the page can call, as data. A command is
// one entry (name, argument keys with JSON types, where it runs) plus its
// handler; the bridge checks a call against the entry before any command code
// runs.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "vault/vault_state.hpp"

namespace quorvane {

class HistoryKeeper;
class VaultIndex;

enum class JsonKind { String, Boolean, Array, Object, Count };  // Count: a whole number, 0 or more
// Serial: one at a time in arrival order, so a write and a later read of
// the same note answer in that order (the desktop host's disk thread).
// Background: alongside everything else (pickers, network calls).
// Immediate: on the host's main thread as soon as it arrives, queued behind
// nothing: only for quick commands that act on work already running (a stop).
enum class RunsOn { Serial, Background, Immediate };

// Whether a command can change the vault's files (even when it fails partway):
// the live index is told after every one that can.
enum class Effect { MayChange, OnlyReads };

// How a serial command stands to the long ones on the disk thread.
// InTurn: waits its turn. Long: may hold the disk thread for seconds (a move
// with its links, a folder onto another drive). PassesLong: a read the user
// waits for (opening a note, the listing), which runs on a lane of its own
// while only long commands hold the disk thread and no other write waits, so
// it is still answered after every write sent before it.
enum class Queueing { InTurn, Long, PassesLong };

struct ArgSpec {
    std::string key;  // wire key, camelCase
    JsonKind kind;
    // May be left out; when given it must still be of its kind.
    bool optional = false;
};

// What a command may reach besides its arguments. The desktop host fills in
// the platform pieces; a missing one behaves as "nothing there".
struct CommandContext {
    VaultState& vault;
    // Shows the folder picker and waits; nullopt when cancelled. Runs on a
    // worker thread.
    std::function<std::optional<std::string>()> pick_folder;
    // Empties the host's queue of paths the desktop asked it to open
    // (absolute, oldest first). Runs on a worker thread.
    std::function<std::vector<std::string>()> take_opened_paths = {};
    // The current vault's local history, kept by the serial commands that
    // change notes. Absent: no history is kept.
    HistoryKeeper* history = nullptr;
    // Whether the desktop handed this absolute path to the page (and the page
    // took it). Absent: nothing was.
    std::function<bool(const std::string&)> was_opened = {};
    // The live index of the vault's links, told of every command that may
    // change the disk. Absent: links records are scanned.
    VaultIndex* index = nullptr;
};

// Success answers travel already serialised.
using CommandResult = Result<JsonText>;
using CommandHandler = std::function<CommandResult(CommandContext&, const Json& args)>;

struct CommandSpec {
    std::string name;
    std::vector<ArgSpec> args;
    RunsOn runs_on;
    CommandHandler handler;
    Effect effect = Effect::MayChange;
    Queueing queueing = Queueing::InTurn;
};

class CommandTable {
public:
    explicit CommandTable(std::vector<CommandSpec> commands);

    // Exact match, letter case included.
    const CommandSpec* find(std::string_view name) const;

    // The bridge's own refusal for an unknown name, arguments that are not an
    // object, or a missing or ill-typed argument; nullopt when the call may run.
    std::optional<std::string> refusal(std::string_view name, const Json& args) const;

    // Checks the call, then runs it as `run_command` does, on the calling
    // thread. The host decides beforehand which thread that is (see
    // `find(...)->runs_on`).
    CommandResult dispatch(CommandContext& context, std::string_view name, const Json& args) const;

    const std::vector<CommandSpec>& commands() const { return commands_; }

private:
    std::vector<CommandSpec> commands_;
};

// Runs a checked call's handler. Whatever escapes it (a failed allocation,
// a handler reading an argument the table does not list) becomes the
// command's error text instead of ending the process.
CommandResult run_command(const CommandSpec& command, CommandContext& context, const Json& args);

// "Not enough memory to search the notes. Close other programs or windows,
// then try again.", kind no-memory: what a command that ran out of memory answers.
Error no_memory_for(std::string_view command);

// The application's one table.
const CommandTable& command_table();

}  // namespace quorvane
