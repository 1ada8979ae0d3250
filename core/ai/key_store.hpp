#pragma once
// The AI key in the system keyring (the Secret Service over D-Bus), as one
// entry of the application. The key is kept there and nowhere else: when no
// keyring answers, these fail instead of falling back to a file. Both block
// on D-Bus, so callers run them off the main thread.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace quorvane {

inline constexpr const char* kNoKeyring = "No system keyring is available to keep the AI key";

// The stored key, or "" when there is none.
Result<std::string> load_ai_key();

// Stores `key`, replacing any earlier one; an empty key removes the entry.
Status save_ai_key(std::string_view key);

}  // namespace quorvane
