// Command arguments from outside, read as the bridge reads a message from the
// page and as the command line reads ARGS-JSON, then dispatched: the message's
// own command, and the arguments given to every command of the table, against
// a scratch vault. Invariants: nothing crashes or throws, every call answers
// (JSON text or a non-empty error), nothing outside the vault changes.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "run/bridge_message.hpp"
#include "invariant.hpp"
#include "run/command_table.hpp"
#include "scratch_vault.hpp"
#include "base/json_read.hpp"

namespace {

using namespace quorvane;

// Left out: they reach the user's keyring or start the file manager.
bool left_out(std::string_view name) {
    return name == "get_ai_key" || name == "set_ai_key" || name == "reveal_path";
}

fuzz::ScratchVault& scratch() {
    static fuzz::ScratchVault vault;
    return vault;
}

void dispatch(const std::string& name, const Json& args) {
    // A state of its own per call: set_vault_path moves only this one.
    VaultState state(scratch().root());
    CommandContext context{state, {}};
    const auto answer = command_table().dispatch(context, name, args);
    if (answer ? !Json::accept(answer->text) : answer.error().message.empty()) {
        fuzz::broken(name + (answer ? " answered text that is not JSON" : " failed with an empty error"));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Provider calls fail before any request: nothing leaves this computer.
    setenv("QUORVANE_ANTHROPIC_BASE_URL", "unusable", 1);
    setenv("QUORVANE_OPENAI_BASE_URL", "unusable", 1);
    // Deletes go to a trash of the fuzzer's own, never the user's: GIO finds
    // it under XDG_DATA_HOME, read once, so set before any command runs.
    static std::string data_home = (std::filesystem::temp_directory_path() / "quorvane-fuzz-data-XXXXXX").string();
    if (!::mkdtemp(data_home.data())) std::abort();
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(data_home, ignored);
    });
    scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto& vault = scratch();
    vault.reset();

    const auto message = read_bridge_message(text);
    if (message) {
        const auto* call = std::get_if<CommandCall>(&*message);
        if (call && !left_out(call->name)) dispatch(call->name, call->args);
    } else if (message.error().message.empty()) {
        fuzz::broken("a bridge message refused with an empty error");
    }

    const auto args = read_json(text);
    if (args) {
        for (const auto& command : command_table().commands()) {
            if (!left_out(command.name)) dispatch(command.name, *args);
        }
    } else if (args.error().message.empty()) {
        fuzz::broken("arguments refused with an empty error");
    }

    if (const auto changes = vault.outside_changes(); !changes.empty()) {
        fuzz::broken("changed outside the vault: " + changes);
    }
    return 0;
}
