/*
 * Gathers the tags, outgoing links and backlinks of one path in a single scan of the vault's text
 * files, and turns them into JSON. Each visited file is either the one asked about, which supplies
 * tags and outgoing links, or another one, which is tested for a link back. The resolver that maps
 * link targets to list positions is kept between calls.
 */
#include "vault/links_record.hpp"

#include <algorithm>
#include <mutex>

#include "vault/listing.hpp"
#include "vault/vault_dir.hpp"
#include "vault/vault_scan.hpp"

namespace quorvane {

// Remembers only the latest list. The lock is not held while building, so two threads with the
// same new list may each build a resolver; the later one stays, and the shared pointer keeps the
// other valid for its caller.
std::shared_ptr<const WikiResolver> resolver_for(std::vector<std::string> files) {
    static std::mutex mutex;
    static std::shared_ptr<const WikiResolver> last;
    {
        const std::lock_guard lock(mutex);
        // The lists must match in order as well as content, because callers use positions in the
        // resolver's list as indexes.
        if (last && last->files() == files) return last;
    }
    auto made = std::make_shared<const WikiResolver>(std::move(files));
    const std::lock_guard lock(mutex);
    last = made;
    return made;
}

Result<LinksRecord> links_for(const VaultState& state, std::string_view path) {
    auto vault = list_vault(state);
    if (!vault) return fail(vault.error());
    const auto resolver = resolver_for(std::move(vault->files));
    const auto& list = resolver->files();
    // A path missing from the list leaves `self` at the end: no file matches it and no link
    // resolves to it, so the record comes back empty rather than as an error.
    const auto self = std::find(list.begin(), list.end(), path);
    const TargetFilter filter({std::string(path)});
    const auto position = [](std::size_t index) { return std::optional(static_cast<std::uint32_t>(index)); };

    LinksRecord record;
    std::mutex mutex;
    std::vector<std::size_t> linking;
    const auto visit = [&](std::size_t index, std::string_view text) {
        const auto links = find_wiki_links(text);
        if (list.begin() + static_cast<std::ptrdiff_t>(index) == self) {
            // The file itself: its tags and its links out (only this thread touches them).
            for (const auto tag : find_tags(text)) {
                if (std::find(record.tags.begin(), record.tags.end(), tag) == record.tags.end()) record.tags.emplace_back(tag);
            }
            for (const auto& link : links) {
                const auto to = resolver->resolve(link.target, position(index));
                record.outgoing.push_back({std::string(link.target), to ? std::optional(list[*to]) : std::nullopt});
            }
            // Returning here keeps a file that links to itself out of its own backlinks.
            return;
        }
        const bool mentions = std::any_of(links.begin(), links.end(), [&](const WikiLinkMatch& link) {
            if (!filter.admits(link.target)) return false;
            const auto to = resolver->resolve(link.target, position(index));
            return to && list[*to] == path;
        });
        if (!mentions) return;
        const std::lock_guard lock(mutex);
        // At most one push per file, however many of its links lead to `path`.
        linking.push_back(index);
    };
    ScanOptions options;
    // Only text files are visited, so a path of another kind gets no tags or outgoing links but
    // can still have backlinks.
    options.wanted = [](std::string_view file) { return is_text_path(file); };
    scan_text_files(vault->dir, list, visit, options);
    // Visits may finish in any order; sorting the positions restores list order.
    std::sort(linking.begin(), linking.end());
    for (const auto index : linking) record.backlinks.push_back(list[index]);
    return record;
}

JsonText links_record_json(const LinksRecord& record) {
    JsonText json;
    std::string& out = json.text;
    const auto list = [&](const std::vector<std::string>& items) {
        out += '[';
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) out += ',';
            append_json_string(out, items[i]);
        }
        out += ']';
    };
    out += "{\"tags\":";
    list(record.tags);
    out += ",\"outgoing\":[";
    for (std::size_t i = 0; i < record.outgoing.size(); ++i) {
        if (i) out += ',';
        out += "{\"label\":";
        append_json_string(out, record.outgoing[i].label);
        out += ",\"path\":";
        // A link that resolves nowhere is kept, as in `{"label":"X","path":null}`.
        if (record.outgoing[i].path) append_json_string(out, *record.outgoing[i].path);
        else out += "null";
        out += '}';
    }
    out += "],\"backlinks\":";
    list(record.backlinks);
    out += '}';
    return json;
}

}  // namespace quorvane
