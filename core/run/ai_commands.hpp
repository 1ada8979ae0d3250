#pragma once
// Handlers of the AI commands: the chat, the model list and the key in the
// system keyring. All four block (on a provider or on D-Bus) and are listed
// to run as background tasks. Arguments are already checked by the table.
#include "run/command_table.hpp"

namespace quorvane {

CommandResult cmd_ai_chat(CommandContext& context, const Json& args);
CommandResult cmd_list_ai_models(CommandContext& context, const Json& args);
CommandResult cmd_get_ai_key(CommandContext& context, const Json& args);
CommandResult cmd_set_ai_key(CommandContext& context, const Json& args);

}  // namespace quorvane
