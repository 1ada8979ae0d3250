/*
 * Turns a text into packed lists of its tags, link targets and lookup keys, and answers from a
 * table of such entries which files link to a path and what their tags add to a search's score.
 * Each file held has a numbered slot, and each key a numbered bucket of the slots whose targets
 * name it; `put` and `erase` keep the two in step. A links question goes from the path's keys to
 * their buckets, then resolves the targets of the files found there, since a shared key does not
 * yet prove a link.
 */
#include "index/link_table.hpp"

#include <algorithm>
#include <cctype>

#include "vault/note_search.hpp"
#include "vault/note_search_grams.hpp"
#include "vault/page_text.hpp"

namespace quorvane {

namespace {

// Widened before the multiplication, so the product is worked out in 64 bits: 2 s and 5 ns give
// 2,000,000,005.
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
        // A name without an extension is its own stem and is added once. Both are copied into
        // `keys`, as they view the local `key`.
        const auto stem = strip_extension(name);
        if (stem.size() != name.size()) keys.emplace_back(stem);
    };
    // The whole target is keyed even when it has an anchor; the note part adds its own keys only
    // if it is not blank, so a link to an anchor in the same file adds none for it.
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
    // In "v1.2/readme" the last dot is at 2 and the name starts at 5, so the path without its
    // "extension" is "v1", which becomes a third key. A name without an extension appears twice in
    // the list; callers remove the repeated slots this leads to.
    const auto dot = view.rfind('.');
    if (dot != std::string_view::npos && dot < view.size() - name.size()) keys.emplace_back(last_part(strip_extension(view)));
    return keys;
}

}  // namespace

// The change time is kept beside the modification time because a program can set the latter back
// after a write, but not the former.
FileStamp stamp_of(const struct stat& st) {
    return {static_cast<std::int64_t>(st.st_dev), static_cast<std::int64_t>(st.st_ino), static_cast<std::int64_t>(st.st_size),
            nanoseconds(st.st_ctim), nanoseconds(st.st_mtim)};
}

namespace {

// For example, 300 is written as 0xAC 0x02: its low seven bits are 44, marked with the high bit,
// and 2 remains.
void append_count(std::string& counts, std::uint32_t count) {
    while (count >= 0x80) {
        counts += static_cast<char>(0x80 | (count & 0x7f));
        count >>= 7;
    }
    counts += static_cast<char>(count);
}

// The next count of `counts`, or nothing when it is cut short.
std::optional<std::uint32_t> take_count(std::string_view& counts) {
    std::uint32_t count = 0;
    // Five bytes of seven bits are enough for 32 bits, so a fifth byte that still has its high bit
    // set ends in nothing. Bytes read are taken off `counts` even then.
    for (int shift = 0; shift < 35 && !counts.empty(); shift += 7) {
        const auto byte = static_cast<unsigned char>(counts.front());
        counts.remove_prefix(1);
        count |= static_cast<std::uint32_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80)) return count;
    }
    return std::nullopt;
}

bool ascii_holds_folded(std::string_view tag, std::string_view wanted) {
    if (wanted.size() > tag.size()) return false;
    for (std::size_t at = 0; at + wanted.size() <= tag.size(); ++at) {
        std::size_t k = 0;
        while (k < wanted.size() && static_cast<char>(std::tolower(static_cast<unsigned char>(tag[at + k]))) == wanted[k]) ++k;
        if (k == wanted.size()) return true;
    }
    return false;
}

}  // namespace

bool counts_fit(std::string_view tags, std::string_view counts) {
    bool fits = true;
    // Takes one count for each tag and stops taking after the first failure. Bytes left over fail
    // as well: two tags fit 01 AC 02, but one tag does not. Two empty strings fit.
    const bool packed = for_each_packed(tags, [&](std::string_view) { fits = fits && take_count(counts).has_value(); });
    return packed && fits && counts.empty();
}

void pack_into(std::string& packed, std::string_view item) {
    const auto size = static_cast<std::uint32_t>(item.size());
    // An item of 258 bytes starts with 02 01 00 00. The size has 32 bits, so an item must be
    // shorter than 4 GiB.
    for (int i = 0; i < 4; ++i) packed += static_cast<char>((size >> (8 * i)) & 0xff);
    packed += item;
}

// Stamp and settled keep their defaults, since the text alone cannot tell them; the caller fills
// them in.
IndexedFile indexed_text(std::string_view text, bool sketch) {
    IndexedFile file;
    file.readable = true;
    std::vector<std::string_view> tags;
    std::vector<std::uint32_t> counts;
    for (const auto tag : find_tags(text)) {
        // `tags` and `counts` run in parallel, which is what lets the two packed strings be read
        // side by side later. Tags found as a, b, a give the list a, b with the counts 2, 1.
        const auto at = std::find(tags.begin(), tags.end(), tag);
        if (at == tags.end()) {
            tags.push_back(tag);
            counts.push_back(1);
        } else {
            ++counts[static_cast<std::size_t>(at - tags.begin())];
        }
    }
    for (const auto tag : tags) pack_into(file.tags, tag);
    for (const auto count : counts) append_count(file.tag_counts, count);
    std::vector<std::string> keys;
    for (const auto& link : find_wiki_links(text)) {
        pack_into(file.targets, link.target);
        add_target_keys(link.target, keys);
    }
    // With each key once, `put` enters the file only once in a bucket.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const auto& key : keys) pack_into(file.keys, key);
    if (sketch) {
        std::string lowered;
        lower_into(text, lowered);
        file.grams = gram_sketch(lowered);
    }
    return file;
}

// The pointer leads into `slots_`: a later `put` may move the slots, and an `erase` blanks the one
// it points to.
const FileState* LinkTable::find(const std::string& path) const {
    const auto found = slot_of_.find(path);
    return found == slot_of_.end() ? nullptr : &slots_[found->second].state;
}

std::optional<IndexedFile> LinkTable::file(const std::string& path) const {
    const auto found = slot_of_.find(path);
    if (found == slot_of_.end()) return std::nullopt;
    const Slot& held = slots_[found->second];
    IndexedFile file;
    static_cast<FileState&>(file) = held.state;
    file.tags = held.tags;
    file.targets = held.targets;
    file.grams = held.grams;
    file.tag_counts = held.tag_counts;
    // The table holds keys as numbers in the order they were put, so this gives back the same
    // sorted list.
    for (const auto id : held.keys) pack_into(file.keys, key_names_[id]);
    return file;
}

// A key's number is its place in both `key_names_` and `buckets_`, so the two must grow together.
// Keys stay when their last file goes, which keeps the numbers valid.
std::uint32_t LinkTable::key_id(std::string_view key) {
    if (const auto found = key_ids_.find(key); found != key_ids_.end()) return found->second;
    const auto id = static_cast<std::uint32_t>(key_names_.size());
    // The map's key must view the string now in the deque, not the caller's text, which may be
    // gone after the call.
    key_ids_.emplace(key_names_.emplace_back(key), id);
    buckets_.emplace_back();
    return id;
}

void LinkTable::unbucket(std::uint32_t slot) {
    for (const auto id : slots_[slot].keys) {
        auto& members = buckets_[id];
        // The last member fills the gap, so a bucket has no order to rely on.
        if (const auto at = std::find(members.begin(), members.end(), slot); at != members.end()) {
            *at = members.back();
            members.pop_back();
        }
    }
}

void LinkTable::put(const std::string& path, const IndexedFile& file) {
    std::uint32_t slot;
    if (const auto found = slot_of_.find(path); found != slot_of_.end()) {
        slot = found->second;
        // This reads the slot's old keys, so it has to come before they are replaced below.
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
    // Taken only now, since adding a slot above may move all of them.
    Slot& held = slots_[slot];
    held.path = path;
    // Copies just the FileState part of `file`: stamp, settled and readable.
    held.state = file;
    // Copied, not moved: what the reading threads made lives in their own allocator arenas, which
    // can then be given back whole instead of staying pinned by one kept list each.
    held.tags.assign(file.tags);
    held.tags.shrink_to_fit();
    held.targets.assign(file.targets);
    held.targets.shrink_to_fit();
    held.grams.assign(file.grams);
    held.grams.shrink_to_fit();
    held.tag_counts.assign(file.tag_counts);
    held.tag_counts.shrink_to_fit();
    held.keys.clear();
    for_each_packed(file.keys, [&](std::string_view key) { held.keys.push_back(key_id(key)); });
    held.keys.shrink_to_fit();
    for (const auto id : held.keys) buckets_[id].push_back(slot);
}

LinkTable::Known LinkTable::known_for(std::string_view path, std::string_view wanted) const {
    const auto found = slot_of_.find(path);
    if (found == slot_of_.end()) return {};
    const Slot& held = slots_[found->second];
    // Tested before the runs: an unreadable file has none either and would otherwise be reported
    // as unknown and read in vain.
    if (!held.state.readable) return {Holds::Unreadable};
    if (held.grams.empty()) return {};
    Known known{sketch_may_hold(held.grams, wanted) ? Holds::Maybe : Holds::No};
    // Tag names are ASCII: a query with any other letter matches none, as the page's search finds.
    if (!is_ascii(wanted)) return known;
    std::string_view counts = held.tag_counts;
    for_each_packed(held.tags, [&](std::string_view tag) {
        // A count is taken for every tag, matching or not; skipping one would give the following
        // tags the wrong counts.
        const auto count = take_count(counts).value_or(0);
        if (ascii_holds_folded(tag, wanted)) known.tag_score += kTagWeight * static_cast<int>(count);
    });
    return known;
}

void LinkTable::reserve(std::size_t files) {
    slots_.reserve(files);
    slot_of_.reserve(files);
}

void LinkTable::erase(const std::string& path) {
    const auto found = slot_of_.find(path);
    if (found == slot_of_.end()) return;
    const std::uint32_t slot = found->second;
    // Needs the slot's keys, so it runs before the slot is blanked. The emptied slot stays in
    // place, as moving others down would falsify the numbers in the buckets.
    unbucket(slot);
    slots_[slot] = Slot{};
    free_.push_back(slot);
    slot_of_.erase(found);
}

std::vector<std::string> LinkTable::files_naming(const std::vector<std::string>& paths) const {
    std::vector<std::uint32_t> slots;
    for (const auto& path : paths) {
        for (const auto& key : keys_reaching(path)) {
            if (const auto id = key_ids_.find(key); id != key_ids_.end()) {
                slots.insert(slots.end(), buckets_[id->second].begin(), buckets_[id->second].end());
            }
        }
    }
    // A file can be in several of the buckets. The answer comes in slot order, not in path order.
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    std::vector<std::string> files;
    files.reserve(slots.size());
    for (const auto slot : slots) files.push_back(slots_[slot].path);
    return files;
}

std::optional<std::uint32_t> place_in(const std::vector<std::string>& files, std::string_view path) {
    // The search lands on the first entry not below `path`, which may be another file or the end:
    // "b.md" in a.md, c.md lands on c.md and gives nothing.
    const auto at = std::lower_bound(files.begin(), files.end(), path,
                                     [](const std::string& file, std::string_view wanted) { return file < wanted; });
    if (at == files.end() || *at != path) return std::nullopt;
    return static_cast<std::uint32_t>(at - files.begin());
}

LinksRecord LinkTable::record(const WikiResolver& resolver, const std::string& path) const {
    LinksRecord record;
    const auto& list = resolver.files();
    const std::optional<std::uint32_t> self = place_in(list, path);
    // The file itself, as a scan reads it: only when it is listed and read as text.
    if (const auto own = slot_of_.find(path); own != slot_of_.end() && self && slots_[own->second].state.readable) {
        const Slot& held = slots_[own->second];
        for_each_packed(held.tags, [&](std::string_view tag) { record.tags.emplace_back(tag); });
        for_each_packed(held.targets, [&](std::string_view target) {
            const auto to = resolver.resolve(target, self);
            // A target that resolves to no file is still recorded, without a path.
            record.outgoing.push_back({std::string(target), to ? std::optional(list[*to]) : std::nullopt});
        });
    }
    std::vector<std::uint32_t> candidates;
    for (const auto& key : keys_reaching(path)) {
        if (const auto id = key_ids_.find(key); id != key_ids_.end()) {
            candidates.insert(candidates.end(), buckets_[id->second].begin(), buckets_[id->second].end());
        }
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    const TargetFilter filter({path});
    std::vector<std::uint32_t> linking;
    for (const auto slot : candidates) {
        const Slot& held = slots_[slot];
        // A file's links to itself are not backlinks.
        if (held.path == path || !held.state.readable) continue;
        const std::optional<std::uint32_t> from = place_in(list, held.path);
        // A file in the table but not in the resolver's list is passed over.
        if (!from) continue;
        bool mentions = false;
        for_each_packed(held.targets, [&](std::string_view target) {
            // The walk cannot be broken off, so after the first hit the remaining targets are only
            // skipped. The filter spares the costlier resolving of targets that cannot match.
            if (mentions || !filter.admits(target)) return;
            const auto to = resolver.resolve(target, from);
            mentions = to && list[*to] == path;
        });
        if (mentions) linking.push_back(*from);
    }
    // These are places in a list in byte order, so sorting the numbers puts the paths in byte
    // order.
    std::sort(linking.begin(), linking.end());
    for (const auto index : linking) record.backlinks.push_back(list[index]);
    return record;
}

}  // namespace quorvane
