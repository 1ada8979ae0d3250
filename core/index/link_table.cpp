#include "index/link_table.hpp"

#include <algorithm>

#include "vault/page_text.hpp"

namespace quorvane {

namespace {

std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::string_view last_part(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The names a target can reach a file by: the last part of what it names and
// that without its extension, for the whole target and for its note part.
void add_target_keys(std::string_view target, std::vector<std::string>& keys) {
    const auto add = [&](std::string_view written) {
        const std::string key = resolution_key(written);
        const auto name = last_part(key);
        keys.emplace_back(name);
        const auto stem = strip_extension(name);
        if (stem.size() != name.size()) keys.emplace_back(stem);
    };
    add(target);
    const auto [note, anchor] = split_anchor(target);
    if (!anchor.empty() && !js_trim(note).empty()) add(note);
}

// The keys under which the files that may link to `path` are found: its
// name, its stem and, when the last dot of the path is in a folder name, the
// last part of the path without that "extension" (see TargetFilter).
std::vector<std::string> keys_reaching(const std::string& path) {
    const std::string lower = js_lower(path);
    const std::string_view view(lower);
    const auto name = last_part(view);
    std::vector<std::string> keys{std::string(name), std::string(strip_extension(name))};
    const auto dot = view.rfind('.');
    if (dot != std::string_view::npos && dot < view.size() - name.size()) keys.emplace_back(last_part(strip_extension(view)));
    return keys;
}

}  // namespace

FileStamp stamp_of(const struct stat& st) {
    return {static_cast<std::int64_t>(st.st_dev), static_cast<std::int64_t>(st.st_ino), static_cast<std::int64_t>(st.st_size),
            nanoseconds(st.st_ctim), nanoseconds(st.st_mtim)};
}

IndexedFile indexed_text(std::string_view text) {
    IndexedFile file;
    file.readable = true;
    for (const auto tag : find_tags(text)) {
        if (std::find(file.tags.begin(), file.tags.end(), tag) == file.tags.end()) file.tags.emplace_back(tag);
    }
    for (const auto& link : find_wiki_links(text)) file.targets.emplace_back(link.target);
    for (const auto& target : file.targets) add_target_keys(target, file.keys);
    std::sort(file.keys.begin(), file.keys.end());
    file.keys.erase(std::unique(file.keys.begin(), file.keys.end()), file.keys.end());
    return file;
}

const IndexedFile* LinkTable::find(const std::string& path) const {
    const auto found = slot_of_.find(path);
    return found == slot_of_.end() ? nullptr : &slots_[found->second].file;
}

void LinkTable::unbucket(std::uint32_t slot) {
    for (const auto& key : slots_[slot].file.keys) {
        const auto bucket = by_key_.find(key);
        if (bucket == by_key_.end()) continue;
        auto& members = bucket->second;
        if (const auto at = std::find(members.begin(), members.end(), slot); at != members.end()) {
            *at = members.back();
            members.pop_back();
        }
        if (members.empty()) by_key_.erase(bucket);
    }
}

void LinkTable::put(const std::string& path, IndexedFile file) {
    std::uint32_t slot;
    if (const auto found = slot_of_.find(path); found != slot_of_.end()) {
        slot = found->second;
        unbucket(slot);
    } else if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
        slot_of_.emplace(path, slot);
    } else {
        slot = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
        slot_of_.emplace(path, slot);
    }
    Slot& held = slots_[slot];
    held.path = path;
    for (const auto& key : file.keys) by_key_[key].push_back(slot);
    held.file = std::move(file);
}

void LinkTable::erase(const std::string& path) {
    const auto found = slot_of_.find(path);
    if (found == slot_of_.end()) return;
    const std::uint32_t slot = found->second;
    unbucket(slot);
    slots_[slot] = Slot{};
    free_.push_back(slot);
    slot_of_.erase(found);
}

std::vector<std::string> LinkTable::paths() const {
    std::vector<std::string> out;
    out.reserve(slot_of_.size());
    for (const auto& [path, slot] : slot_of_) out.push_back(path);
    return out;
}

std::vector<std::string> LinkTable::files_naming(const std::vector<std::string>& paths) const {
    std::vector<std::uint32_t> slots;
    for (const auto& path : paths) {
        for (const auto& key : keys_reaching(path)) {
            if (const auto bucket = by_key_.find(key); bucket != by_key_.end()) {
                slots.insert(slots.end(), bucket->second.begin(), bucket->second.end());
            }
        }
    }
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    std::vector<std::string> files;
    files.reserve(slots.size());
    for (const auto slot : slots) files.push_back(slots_[slot].path);
    return files;
}

LinksRecord LinkTable::record(const WikiResolver& resolver,
                              const std::unordered_map<std::string_view, std::uint32_t>& position,
                              const std::string& path) const {
    LinksRecord record;
    const auto& list = resolver.files();
    const auto self_at = position.find(path);
    const std::optional<std::uint32_t> self =
        self_at == position.end() ? std::nullopt : std::optional<std::uint32_t>(self_at->second);
    // The file itself, as a scan reads it: only when it is listed and read as text.
    if (const IndexedFile* own = find(path); own && self && own->readable) {
        record.tags = own->tags;
        for (const auto& target : own->targets) {
            const auto to = resolver.resolve(target, self);
            record.outgoing.push_back({target, to ? std::optional(list[*to]) : std::nullopt});
        }
    }
    std::vector<std::uint32_t> candidates;
    for (const auto& key : keys_reaching(path)) {
        if (const auto bucket = by_key_.find(key); bucket != by_key_.end()) {
            candidates.insert(candidates.end(), bucket->second.begin(), bucket->second.end());
        }
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    const TargetFilter filter({path});
    std::vector<std::uint32_t> linking;
    for (const auto slot : candidates) {
        const Slot& held = slots_[slot];
        if (held.path == path || !held.file.readable) continue;
        const auto at = position.find(held.path);
        if (at == position.end()) continue;
        const std::optional<std::uint32_t> from = at->second;
        const bool mentions = std::any_of(held.file.targets.begin(), held.file.targets.end(), [&](const std::string& target) {
            if (!filter.admits(target)) return false;
            const auto to = resolver.resolve(target, from);
            return to && list[*to] == path;
        });
        if (mentions) linking.push_back(at->second);
    }
    std::sort(linking.begin(), linking.end());
    for (const auto index : linking) record.backlinks.push_back(list[index]);
    return record;
}

}  // namespace quorvane
