#pragma once
// Before an item moves, the links that point at it are rewritten on disk to
// point at its new place: the files are read across cores, the changed ones
// written one by one in list order. A failed write puts back what was
// already rewritten and fails with that write's error.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "vault/vault_state.hpp"

namespace quorvane {

struct RewrittenFile {
    std::string path;
    std::string previous;  // the text before, for the way back
    std::string text;      // the text written
    // The file's stamp when `previous` was read: a file whose stamp moved
    // since is another program's newer text, never overwritten unread.
    std::string stamp = {};
};

// The files whose links a move of `from` to `to` would change, with both
// texts, in list order; nothing is written.
// `progress` hears the scan.
class TaskProgress;
// `may_link`, when given, names the only files that can hold a link the move changes.
Result<std::vector<RewrittenFile>> plan_link_rewrite(const VaultState& state, std::string_view from, std::string_view to,
                                                     TaskProgress& progress,
                                                     const std::function<bool(std::string_view path)>& may_link = nullptr);

// `before_write`, when given, sees each file just before its new text replaces the previous one.
// `may_link`, when given, names the only files that can hold a link the move
// changes (an index knows them); every file is read when it is empty.
// `answer`, when given, receives rewritten_files_json of what will be written before the first
// write: running out of memory for the answer then fails the command with nothing changed. Out of
// memory while writing puts back what was written and fails with kind no-memory.
Result<std::vector<RewrittenFile>> rewrite_links_for_move(
    const VaultState& state, std::string_view from, std::string_view to,
    const std::function<void(const RewrittenFile&)>& before_write = nullptr,
    const std::function<bool(std::string_view path)>& may_link = nullptr, JsonText* answer = nullptr);

JsonText rewritten_files_json(const std::vector<RewrittenFile>& files);

}  // namespace quorvane
