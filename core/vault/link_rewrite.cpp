#include "vault/link_rewrite.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "vault/file_ops.hpp"
#include "vault/links_record.hpp"
#include "vault/listing.hpp"
#include "vault/vault_dir.hpp"
#include "vault/task_progress.hpp"
#include "vault/text_cache.hpp"
#include "vault/vault_scan.hpp"
#include "vault/wiki_links.hpp"

namespace quorvane {

Result<std::vector<RewrittenFile>> rewrite_links_for_move(const VaultState& state, std::string_view from,
                                                          std::string_view to,
                                                          const std::function<void(const RewrittenFile&)>& before_write,
                                                          const std::function<bool(std::string_view)>& may_link) {
    ProgressScope scope(TaskKind::RewriteLinks);
    TaskProgress& progress = scope.progress();
    auto vault = list_vault(state);
    if (!vault) return fail(vault.error());
    const auto resolver = resolver_for(std::move(vault->files));
    const auto& list = resolver->files();
    const MovedItem moved = moved_item(std::string(from), std::string(to), list);
    // The links that matter name a moved file by its old place or its new one.
    std::vector<std::string> affected;
    for (const auto& file : list) {
        if (auto location = moved.new_location(file)) {
            affected.push_back(file);
            affected.push_back(std::move(*location));
        }
    }
    const TargetFilter filter(affected);
    const WikiResolver after(files_after(list, moved));

    std::mutex mutex;
    std::map<std::size_t, RewrittenFile> changed;  // by list position: written in list order
    const auto visit = [&](std::size_t index, std::string_view text) {
        progress.advance();
        auto next = rewrite_links_in(text, static_cast<std::uint32_t>(index), *resolver, after, moved, &filter);
        if (!next) return;
        const std::lock_guard lock(mutex);
        changed.emplace(index, RewrittenFile{list[index], std::string(text), std::move(*next)});
    };
    ScanOptions options;
    options.wanted = [&](std::string_view path) { return is_rewritten_path(path) && (!may_link || may_link(path)); };
    progress.phase("scan", static_cast<std::size_t>(std::ranges::count_if(list, options.wanted)));
    scan_text_files(vault->dir, shared_text_cache(), list, visit, options);

    std::vector<RewrittenFile> written;
    written.reserve(changed.size());
    progress.phase("write", changed.size());
    for (auto& [index, file] : changed) {
        progress.advance();
        if (before_write) before_write(file);
        if (auto wrote = write_file(state, file.path, file.text); !wrote) {
            for (auto it = written.rbegin(); it != written.rend(); ++it) {
                (void)write_file(state, it->path, it->previous);  // best effort: keep restoring the others
            }
            return fail(wrote.error());
        }
        written.push_back(std::move(file));
    }
    return written;
}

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
