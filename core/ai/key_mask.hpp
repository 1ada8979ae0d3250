#pragma once
// Keeping the AI key out of error texts. A provider, or a server in between,
// may echo the key in its error, whole, cut short or percent-encoded (from a
// URL or a form); the error goes to the page and the screen, the key must not.
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane {

inline constexpr const char* kKeyMask = "[API key]";
// Provider keys run to dozens of characters; masking a few letters would only
// garble the message around them.
inline constexpr std::size_t kShortestMaskedKey = 8;
// So much of a key's start is already a secret: past the providers' fixed
// prefixes ("sk-proj-", "sk-ant-api03-" less its last character).
inline constexpr std::size_t kMaskedKeyStart = 12;

// `text` with kKeyMask in place of every run that spells `key`, or its first
// kMaskedKeyStart bytes or more, where each byte may appear as itself or
// percent-encoded (%XX in either case; a space also as '+'). A key shorter
// than kShortestMaskedKey is left alone.
std::string mask_key(std::string_view text, std::string_view key);

}  // namespace quorvane
