#pragma once
// Path rules shared by every vault command: a vault-relative path from the
// page becomes an absolute path that is guaranteed to lie inside the root.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace quorvane {

namespace fs = std::filesystem;

inline constexpr const char* kPathEscapes = "Path escapes vault directory";

// Lexical normalisation: "." skipped, ".." drops the last name (never the
// root), repeated and trailing separators vanish.
fs::path normalize(const fs::path& path);

// True when `path` equals `base` or lies below it, compared component by
// component (so /a/Vault2 is not inside /a/Vault).
bool within(const fs::path& path, const fs::path& base);

// Absolute, lexically normalised path of `rel` inside `root`, or
// "Path escapes vault directory". Backslashes count as '/', leading slashes
// are ignored, nothing is resolved on disk.
Result<fs::path> resolve_safe(const fs::path& root, std::string_view rel);

// Vault-relative text of `path` (its remainder below `root`, or the path
// itself when it is not inside), as UTF-8 with '/' separators.
std::string rel_posix(const fs::path& root, const fs::path& path);

// The path as UTF-8 text; bytes that are not valid UTF-8 become U+FFFD.
std::string path_text(const fs::path& path);

}  // namespace quorvane
