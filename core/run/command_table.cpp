#include "run/command_table.hpp"

#include <algorithm>
#include <iterator>
#include <new>

#include "index/vault_index.hpp"
#include "run/ai_commands.hpp"
#include "run/launch_paths.hpp"
#include "run/vault_commands.hpp"

namespace quorvane {

namespace {

const char* kind_name(JsonKind kind) {
    switch (kind) {
        case JsonKind::String: return "a string";
        case JsonKind::Boolean: return "a boolean";
        case JsonKind::Array: return "an array";
        case JsonKind::Object: return "an object";
        case JsonKind::Count: return "a whole number";
    }
    return "a value";
}

bool has_kind(const Json& value, JsonKind kind) {
    switch (kind) {
        case JsonKind::String: return value.is_string();
        case JsonKind::Boolean: return value.is_boolean();
        case JsonKind::Array: return value.is_array();
        case JsonKind::Object: return value.is_object();
        case JsonKind::Count: return value.is_number_unsigned() || (value.is_number_integer() && value.get<long long>() >= 0);
    }
    return false;
}

}  // namespace

CommandTable::CommandTable(std::vector<CommandSpec> commands) : commands_(std::move(commands)) {}

const CommandSpec* CommandTable::find(std::string_view name) const {
    for (const auto& command : commands_) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

std::optional<std::string> CommandTable::refusal(std::string_view name, const Json& args) const {
    const CommandSpec* command = find(name);
    if (!command) return "Command " + std::string(name) + " not found";
    if (!args.is_object()) return "Arguments of command " + command->name + " must be a JSON object";
    for (const auto& arg : command->args) {
        const auto value = args.find(arg.key);
        if (value == args.end()) {
            if (arg.optional) continue;
            return "Command " + command->name + " is missing its argument \"" + arg.key + "\"";
        }
        if (!has_kind(*value, arg.kind)) {
            return "Argument \"" + arg.key + "\" of command " + command->name + " must be " +
                   kind_name(arg.kind);
        }
    }
    return std::nullopt;
}

CommandResult CommandTable::dispatch(CommandContext& context, std::string_view name, const Json& args) const {
    if (auto refused = refusal(name, args)) return fail(*refused);
    return run_command(*find(name), context, args);
}

namespace {

// What a command was doing, for the words of a failure: "Not enough memory to …".
std::string_view doing(std::string_view command) {
    static const std::pair<std::string_view, std::string_view> kDoing[] = {
        {"search_notes", "search the notes"},
        {"search_snippets", "search the notes"},
        {"rewrite_links", "update the links"},
        {"links_for", "find the note's links"},
        {"list_tree", "list the vault"},
        {"list_tree_if_changed", "list the vault"},
        {"list_tree_part", "list the vault"},
        {"list_files", "list the vault"},
        {"read_file", "open the file"},
        {"write_file", "save the file"},
        {"create_file", "create the file"},
        {"move_path", "move the item"},
        {"delete_path", "delete the item"},
        {"stat_files", "check the open files"},
    };
    for (const auto& [name, words] : kDoing) {
        if (name == command) return words;
    }
    return "finish that";
}

// The vault-relative path argument `key` when it is spelled as the listing
// spells paths (leading slashes aside); empty otherwise, and then only a
// full pass can tell what the command reached.
std::string path_arg(const Json& args, const char* key) {
    const auto found = args.find(key);
    if (found == args.end() || !found->is_string()) return {};
    std::string path = found->get<std::string>();
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    for (std::size_t start = 0; start <= path.size();) {
        const auto end = std::min(path.find('/', start), path.size());
        const std::string_view part = std::string_view(path).substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return {};
        start = end + 1;
    }
    return path;
}

// What a command that succeeded changed, by its paths, so the index looks
// at only those; a failed one (it may have stopped partway) takes a full pass.
void tell_index(VaultIndex& index, const CommandSpec& command, const Json& args, bool succeeded) {
    if (command.effect == Effect::OnlyReads) return;
    const std::string_view name = command.name;
    const std::string path = path_arg(args, "path");
    if (!succeeded) {
        index.note_changed();
    } else if (name == "write_file" && !path.empty()) {
        index.note_written(path);  // a spelling the index does not hold takes a full pass
    } else if ((name == "create_file" || name == "delete_path") && !path.empty()) {
        index.note_paths({}, {path});  // a folder there is looked at with everything below it
    } else if (name == "move_path" || name == "move_with_links") {
        // The notes a move rewrote are told by its handler, which knows them.
        const std::string from = path_arg(args, "from");
        const std::string to = path_arg(args, "to");
        if (from.empty() || to.empty()) {
            index.note_changed();
        } else {
            index.note_paths({}, {from, to});
        }
    } else {
        index.note_changed();
    }
}

}  // namespace

Error no_memory_for(std::string_view command) {
    return Error{ErrorKind::NoMemory,
                 "Not enough memory to " + std::string(doing(command)) + ". Close other programs or windows, then try again."};
}

CommandResult run_command(const CommandSpec& command, CommandContext& context, const Json& args) {
    // No exception text is passed on: it may quote an argument (a key, say).
    try {
        auto result = command.handler(context, args);
        if (context.index) tell_index(*context.index, command, args, result.has_value());
        return result;
    } catch (const std::bad_alloc&) {
        if (context.index) context.index->note_changed();
        return fail(no_memory_for(command.name));
    } catch (...) {
        if (context.index) context.index->note_changed();
        return fail("Command " + command.name + " failed unexpectedly");
    }
}

const CommandTable& command_table() {
    using enum JsonKind;
    using enum RunsOn;
    constexpr Effect Reads = Effect::OnlyReads;
    constexpr Effect MayChange = Effect::MayChange;
    using enum Queueing;
    static const CommandTable table({
        {"get_vault_path", {}, Serial, cmd_get_vault_path, Reads},
        {"set_vault_path", {{"path", String}}, Serial, cmd_set_vault_path},
        {"pick_vault_folder", {}, Background, cmd_pick_vault_folder, Reads},
        {"abs_path", {{"path", String}}, Serial, cmd_abs_path, Reads},
        {"list_tree", {}, Serial, cmd_list_tree, Reads},
        {"list_tree_if_changed", {{"since", String}, {"difference", Boolean, true}}, Serial, cmd_list_tree_if_changed, Reads, PassesLong},
        {"list_tree_part", {{"stamp", String}, {"part", Count}}, Serial, cmd_list_tree_part, Reads, PassesLong},
        {"list_files", {}, Serial, cmd_list_files, Reads, PassesLong},
        {"read_file", {{"path", String}, {"stamp", Boolean, true}}, Serial, cmd_read_file, Reads, PassesLong},
        // "origin": why the text it replaces is kept in the history (typed when left out).
        // "mustExist": only replace a file that is there (a note loaded from disk), never create one.
        {"write_file", {{"path", String}, {"content", String}, {"origin", String, true}, {"mustExist", Boolean, true},
                        {"expectStamp", String, true}},
         Serial, cmd_write_file},
        // Answers "madeFolders", which remove_empty_folders takes back once the file is gone again.
        {"create_file", {{"path", String}, {"content", String}, {"origin", String, true}}, Serial, cmd_create_file},
        {"remove_empty_folders", {{"folders", Array}}, Serial, cmd_remove_empty_folders},
        // Where an AI proposal may write; writes and creates with origin "ai-edit" check it themselves.
        {"proposal_path_refusal", {{"path", String}}, Serial, cmd_proposal_path_refusal, Reads},
        // To the trash, unless "permanent".
        {"delete_path", {{"path", String}, {"permanent", Boolean, true}}, Serial, cmd_delete_path, MayChange, Long},
        {"move_path", {{"from", String}, {"to", String}}, Serial, cmd_move_path, MayChange, Long},
        // A move with its link rewrite as one operation; unfinished ones are recovered at the vault's open.
        {"move_with_links", {{"from", String}, {"to", String}}, Serial, cmd_move_with_links, MayChange, Long},
        {"recover_operations", {}, Serial, cmd_recover_operations},
        // Before an AI preview reaches the disk, and once it is approved or reverted.
        {"preview_begin", {{"path", String}, {"proposal", String}, {"original", String, true}}, Serial, cmd_preview_begin, Reads},
        {"preview_end", {}, Serial, cmd_preview_end, Reads},
        {"reveal_path", {{"path", String}}, Serial, cmd_reveal_path, Reads},
        // Only reads stamps, each as it is at that moment: off the disk thread, so a
        // long list never holds a read or a save behind it.
        {"stat_files", {{"paths", Array}}, Background, cmd_stat_files, Reads},
        // The local history: in order with the writes that add to it.
        {"history_versions", {{"path", String}}, Serial, cmd_history_versions, Reads},
        {"history_text", {{"id", Count}}, Serial, cmd_history_text, Reads},
        {"history_record", {{"path", String}, {"content", String}, {"origin", String}}, Serial, cmd_history_record, Reads},
        {"history_deleted", {}, Serial, cmd_history_deleted, Reads},
        {"history_size", {}, Serial, cmd_history_size, Reads},
        {"history_clear", {}, Serial, cmd_history_clear, Reads},
        // Read-only scans of the whole vault: beside the disk thread, so a long
        // search never holds up a save.
        {"search_notes", {{"query", String}, {"limit", Count}, {"channel", String}}, Background, cmd_search_notes, Reads},
        {"search_snippets", {{"query", String}, {"paths", Array}}, Background, cmd_search_snippets, Reads},
        {"links_for", {{"path", String}}, Background, cmd_links_for, Reads},
        // Writes: in order with every other write.
        {"rewrite_links", {{"from", String}, {"to", String}}, Serial, cmd_rewrite_links, MayChange, Long},
        // Beside the disk thread: it answers while the task it reports on holds that thread.
        {"task_progress", {{"task", String}}, Background, cmd_task_progress, Reads},
        {"list_ai_models", {{"provider", String}, {"apiKey", String}}, Background, cmd_list_ai_models, Reads},
        // "requestId": the name cancel_ai_chat stops it by.
        {"ai_chat",
         {{"provider", String}, {"apiKey", String}, {"model", String}, {"system", String}, {"messages", Array},
          {"requestId", String, true}},
         Background, cmd_ai_chat, Reads},
        // Answered at once, whatever runs: ends that chat's request (or keeps it from starting).
        {"cancel_ai_chat", {{"requestId", String}}, Immediate, cmd_cancel_ai_chat, Reads},
        // Beside the table proper: the AI key for the system keyring.
        {"get_ai_key", {}, Background, cmd_get_ai_key, Reads},
        {"set_ai_key", {{"key", String}}, Background, cmd_set_ai_key, Reads},
        // Paths from "quorvane PATH" and later launches; looks at each on disk.
        {"take_opened_paths", {}, Background, cmd_take_opened_paths, Reads},
        // A file given from outside that lies in no vault, shown where it is.
        {"read_opened_file", {{"path", String}}, Background, cmd_read_opened_file, Reads},
    });
    return table;
}

}  // namespace quorvane
