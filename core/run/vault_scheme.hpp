#pragma once
// The vault-file URL scheme: the page loads images of the vault as
// quorvane-vault://localhost/<absolute path, each segment percent-encoded>.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace quorvane {

namespace fs = std::filesystem;

inline constexpr const char* kVaultScheme = "quorvane-vault";

// The file a request path names, when it lies inside `root`. Refuses bad
// escapes, NUL, relative paths and anything that normalises to outside the
// root ("%2e%2e" included).
Result<fs::path> vault_file_for_request(const fs::path& root, std::string_view encoded_path);

// Content type from the file name alone ("application/octet-stream" when unknown).
std::string content_type_for(const fs::path& name);

}  // namespace quorvane
