#pragma once
// Handlers of the AI commands: the chat, the model list and the key in the
// system keyring. All four block (on a provider or on D-Bus) and are listed
// to run as background tasks; a chat's stop runs at once. Arguments are
// already checked by the table.
#include "run/command_table.hpp"

namespace quorvane {

CommandResult cmd_ai_chat(CommandContext& context, const Json& args);
// Stops the ai_chat of that requestId: its request ends at once (the
// connection closes) and the chat fails with kChatStopped; one not started
// yet never connects. Quick, and never waits on the chat.
CommandResult cmd_cancel_ai_chat(CommandContext& context, const Json& args);
CommandResult cmd_list_ai_models(CommandContext& context, const Json& args);
CommandResult cmd_get_ai_key(CommandContext& context, const Json& args);
CommandResult cmd_set_ai_key(CommandContext& context, const Json& args);

}  // namespace quorvane
