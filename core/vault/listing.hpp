#pragma once
// The vault as the page sees it: a sorted tree for the sidebar and a flat
// list of file paths. Both hide dot-names, "node_modules" and whatever the
// root's .gitignore names.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>


#include "base/json.hpp"
#include "base/result.hpp"
#include "vault/vault_state.hpp"

namespace quorvane {

namespace fs = std::filesystem;

struct TreeNode {
    std::string name;
    std::string path;
    bool is_folder = false;
    std::vector<TreeNode> children;  // folders only
};

void to_json(Json& out, const TreeNode& node);

// The tree and the file list as JSON text, written directly: for a large
// vault this is several times faster than building a JSON document.
JsonText tree_json(const std::vector<TreeNode>& nodes);
JsonText string_list_json(const std::vector<std::string>& items);

using IgnorePatterns = std::vector<std::string>;

IgnorePatterns load_gitignore(const fs::path& root);
bool is_gitignored(std::string_view path, const IgnorePatterns& patterns);

Result<std::vector<TreeNode>> list_tree_at(const fs::path& root, const fs::path& folder,
                                           const IgnorePatterns& patterns);
Status list_files_at(const fs::path& root, const fs::path& folder, const IgnorePatterns& patterns,
                     std::vector<std::string>& list);

// What the file listing holds at `rel` (a vault-relative path with the
// listing's own spelling), found without listing the rest of the vault:
// nothing when it is not there, hidden, ignored, or reached only through a
// link or an unreadable folder; the item itself when it is no folder; the
// files below it when it is one.
struct ListedAt {
    bool listed = false;
    bool folder = false;
    std::vector<std::string> files;  // below a folder
};
Result<ListedAt> list_files_below(const fs::path& root, std::string_view rel, const IgnorePatterns& patterns);

Result<std::vector<TreeNode>> list_tree(const VaultState& state);
// Every file's path, in byte order.
Result<std::vector<std::string>> list_files(const VaultState& state);

}  // namespace quorvane
