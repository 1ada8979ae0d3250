#pragma once
// A move or rename with the links that point at the item rewritten, as one
// operation: the record of every note's text before and after is on disk
// (outside the vault) before the first write, and goes when the move is
// done. A move killed midway is finished or undone at the next start by
// `recover_operations`, which says in words what it found and did. A folder
// copied onto another drive records its progress the same way.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "vault/link_rewrite.hpp"
#include "vault/operation_journal.hpp"
#include "vault/vault_state.hpp"

namespace quorvane {

namespace fs = std::filesystem;

struct JournaledMoveOptions {
    bool rewrite_links = true;
    // Sees each note just before its new text replaces the previous one.
    std::function<void(const RewrittenFile&)> before_write;
    // Names the only notes that can hold a link the move changes (the vault
    // index knows them); every note is read when it is empty.
    std::function<bool(std::string_view path)> may_link;
};

struct JournaledMove {
    std::string path;                      // the destination, cleaned as move_path answers it
    std::vector<RewrittenFile> rewritten;  // the notes whose links now point at it (paths before the move)
    std::vector<std::string> stamps;       // each rewritten note's stamp once written, in the same order
    std::vector<std::string> recovered;    // what unfinished work found first was, and what was done
};

// `journal`: this vault's record file. Unfinished work recorded there is
// recovered first, so a retry after a kill is never refused for it.
Result<JournaledMove> move_with_links(const VaultState& state, std::string_view from, std::string_view to,
                                      const fs::path& journal, const JournaledMoveOptions& options = {});

// Finishes or undoes the work recorded in `journal`, if any, and removes the
// record; answers one sentence per piece of work found (none: nothing was).
Result<std::vector<std::string>> recover_operations(const VaultState& state, const fs::path& journal);

// How a move is named to the user: "A rename of A.md to B.md" within one
// folder, "A move of a/A.md to b/A.md" otherwise.
std::string move_description(std::string_view from, std::string_view to);

}  // namespace quorvane
