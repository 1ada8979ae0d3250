/*
 * Works out which notes a move of one item would change and replaces their text on disk. Planning
 * lists the vault, judges links against the file list as it stands and as it will be, and keeps
 * both texts of each changed note. Writing then goes through that plan one note at a time, and a
 * write error makes it restore the notes already written. The item itself is not moved here, so
 * the paths in the results are those before the move.
 */
#include "vault/link_rewrite.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "vault/file_ops.hpp"
#include "vault/file_stamps.hpp"
#include "vault/links_record.hpp"
#include "vault/listing.hpp"
#include "vault/vault_dir.hpp"
#include "vault/task_progress.hpp"
#include "vault/vault_scan.hpp"
#include "vault/wiki_links.hpp"

namespace quorvane {

namespace {

constexpr const char* kNoMemoryToRewrite =
    "Not enough memory to update the links. Close other programs or windows, then try again.";

Result<std::vector<RewrittenFile>> plan(const VaultState& state, std::string_view from, std::string_view to,
                                        TaskProgress& progress, const std::function<bool(std::string_view)>& may_link) {
    auto vault = list_vault(state);
    if (!vault) return fail(vault.error());
    // The list is moved into the resolver, so from here on `list` refers to the resolver's copy
    // and `vault` serves only for its directory. The shared pointer has to outlive every use of
    // `list`.
    const auto resolver = resolver_for(std::move(vault->files));
    const auto& list = resolver->files();
    const MovedItem moved = moved_item(std::string(from), std::string(to), list);
    // The links that matter name a moved file by its old place or its new one.
    const std::vector<std::string> affected = moved_paths(moved, list);
    const TargetFilter filter(affected);
    // Built directly rather than through `resolver_for`, which holds one list at a time and would
    // drop the current one in exchange for this future one.
    const WikiResolver after(files_after(list, moved));

    // Guards `changed` alone: visits can run on several threads, and the rewriting itself happens
    // outside the lock.
    std::mutex mutex;
    std::map<std::size_t, RewrittenFile> changed;  // by list position: written in list order
    // The stamp of the text as read goes with it, so the write can tell whether another program changed the file since.
    const auto visit = [&](std::size_t index, std::string_view text, const struct stat& status) {
        progress.advance();
        auto next = rewrite_links_in(text, static_cast<std::uint32_t>(index), *resolver, after, moved, &filter);
        if (!next) return;
        const std::lock_guard lock(mutex);
        // A stamp that can't be made becomes an empty string, which later means the note is
        // written without the check for another program's change.
        changed.emplace(index, RewrittenFile{list[index], std::string(text), std::move(*next), stamp_text(status).value_or("")});
    };
    ScanOptions options;
    options.wanted = [&](std::string_view path) { return is_rewritten_path(path) && (!may_link || may_link(path)); };
    // The same predicate gives the total and picks the files for the scan, so `may_link` has to
    // answer alike each time it is asked about a path.
    progress.phase("scan", static_cast<std::size_t>(std::ranges::count_if(list, options.wanted)));
    scan_text_files(vault->dir, list, visit, options);
    std::vector<RewrittenFile> files;
    files.reserve(changed.size());
    // The map is ordered by index, so notes that finished as 7, 2, 5 come out as 2, 5, 7.
    for (auto& [index, file] : changed) files.push_back(std::move(file));
    return files;
}

}  // namespace

Result<std::vector<RewrittenFile>> plan_link_rewrite(const VaultState& state, std::string_view from, std::string_view to,
                                                     TaskProgress& progress,
                                                     const std::function<bool(std::string_view)>& may_link) {
    return plan(state, from, to, progress, may_link);
}

Result<std::vector<RewrittenFile>> rewrite_links_for_move(const VaultState& state, std::string_view from,
                                                          std::string_view to,
                                                          const std::function<void(const RewrittenFile&)>& before_write,
                                                          const std::function<bool(std::string_view)>& may_link,
                                                          JsonText* answer) {
    ProgressScope scope(TaskKind::RewriteLinks);
    TaskProgress& progress = scope.progress();
    auto changed = plan(state, from, to, progress, may_link);
    if (!changed) return fail(changed.error());
    // Everything the answer needs is made before the first write: a rewrite
    // never stops for want of memory with some links changed and no word of it.
    std::vector<RewrittenFile> planned = std::move(*changed);
    if (answer) {
        *answer = rewritten_files_json(planned);
        answer->text.reserve(answer->text.size() + 1024);  // room for a word about the history
    }
    progress.phase("write", planned.size());
    std::size_t written = 0;
    std::vector<bool> left_as_is(planned.size(), false);  // another program wrote it after it was read
    // Goes backwards from the last write that ended. With `written` at 3 and note 1 left as is, it
    // restores 2, then 0; note 3, whose write failed, is not touched.
    const auto put_back = [&] {
        for (std::size_t i = written; i-- > 0;) {
            if (left_as_is[i]) continue;
            (void)write_file(state, planned[i].path, planned[i].previous);  // best effort: keep restoring the others
        }
    };
    try {
        for (; written < planned.size(); ++written) {
            const RewrittenFile& file = planned[written];
            progress.advance();
            // Called before the stamp is checked, so it can also see a note that is then skipped
            // and is absent from the result.
            if (before_write) before_write(file);
            WriteOptions options;
            if (!file.stamp.empty()) options.expect_stamp = file.stamp;
            auto wrote = write_file(state, file.path, file.text, options);
            // A note changed since the scan is no failure: the other program's text stays, the
            // index is marked so that `put_back` passes over it, and the loop goes on.
            if (!wrote && wrote.error().kind == ErrorKind::ChangedOnDisk) {
                left_as_is[written] = true;
                continue;
            }
            if (!wrote) {
                put_back();
                return fail(wrote.error());
            }
        }
        // The answer made before the writes names every planned note, so once some were skipped
        // both the list and the answer are made again from those really written.
        if (std::ranges::find(left_as_is, true) != left_as_is.end()) {
            std::vector<RewrittenFile> done;
            for (std::size_t i = 0; i < planned.size(); ++i) {
                if (!left_as_is[i]) done.push_back(std::move(planned[i]));
            }
            planned = std::move(done);
            if (answer) *answer = rewritten_files_json(planned);
        }
    } catch (const std::bad_alloc&) {
        put_back();
        return fail(ErrorKind::NoMemory, kNoMemoryToRewrite);
    }
    return planned;
}

// Stamps are left out of the JSON; an empty list gives `[]`.
JsonText rewritten_files_json(const std::vector<RewrittenFile>& files) {
    JsonText json;
    std::string& out = json.text;
    out += '[';
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i) out += ',';
        out += "{\"path\":";
        append_json_string(out, files[i].path);
        out += ",\"previous\":";
        append_json_string(out, files[i].previous);
        out += ",\"text\":";
        append_json_string(out, files[i].text);
        out += '}';
    }
    out += ']';
    return json;
}

}  // namespace quorvane
