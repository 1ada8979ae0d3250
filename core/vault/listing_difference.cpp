/*
 * Writes a tree as listing lines and compares an old listing, given as such lines, with a new
 * tree. held_items reads the old lines back into items keyed by type and path. listing_difference
 * then walks the new tree and looks items up by key: a match is marked as kept, anything else is
 * written out as added. A second pass over the old items reports the unmarked ones as removed. The
 * count of changed items runs through both passes, and too many changes or an ambiguous name end
 * in no result.
 */
#include "vault/listing_difference.hpp"

#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace quorvane {

namespace {

void append_node_lines(std::string& out, const TreeNode& node, int depth) {
    out += node.is_folder ? 'd' : 'f';
    out += std::to_string(depth);
    out += ' ';
    for (const char c : node.name) {
        // held_items splits at line breaks, so a raw one inside a name would start a false item.
        // The backslash is doubled so that a name holding a backslash and an "n" does not come
        // back as a line break.
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    out += '\n';
    if (node.is_folder) append_listing_lines(out, node.children, depth + 1);
}

// Undoes the escaping of append_node_lines, taking pairs from left to right: two backslashes and
// an "n" give one backslash and an "n", not a line break. A lone backslash at the end is kept.
std::string unescaped(std::string_view text) {
    std::string name;
    name.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            name += text[i] == 'n' ? '\n' : text[i];
        } else {
            name += text[i];
        }
    }
    return name;
}

// One item of the listing the page holds, as its lines give it.
struct HeldItem {
    std::string key;  // "d" or "f", then the path
    std::size_t depth = 0;
    std::size_t index = 0;
    // Files listed before this item; for a folder, the position where its own files begin.
    std::size_t at = 0;
    bool is_folder() const { return key.front() == 'd'; }
    std::string_view path() const { return std::string_view(key).substr(1); }
};

// The items of a listing's lines, in order; nothing when a line cannot be read.
std::optional<std::vector<HeldItem>> held_items(const std::vector<std::string>& parts) {
    std::vector<HeldItem> items;
    std::vector<std::string> folders;   // the open folder at each depth
    std::vector<std::size_t> counts;    // items seen so far at each depth, within the open folders
    std::size_t files = 0;
    for (const auto& part : parts) {
        std::size_t from = 0;
        while (from < part.size()) {
            auto end = part.find('\n', from);
            if (end == std::string::npos) end = part.size();
            const std::string_view line(part.data() + from, end - from);
            from = end + 1;
            const auto space = line.find(' ');
            if (line.size() < 3 || (line[0] != 'd' && line[0] != 'f') || space == std::string_view::npos) return std::nullopt;
            std::size_t depth = 0;
            for (std::size_t i = 1; i < space; ++i) {
                if (line[i] < '0' || line[i] > '9') return std::nullopt;
                depth = depth * 10 + static_cast<std::size_t>(line[i] - '0');
            }
            // A line may go only one level below the last open folder. A file opens none, so a
            // line at depth 1 right after "f0 a.md" is refused.
            if (depth > folders.size()) return std::nullopt;
            // Closes the folders at this depth and deeper; dropping the deeper counts makes the
            // next folder's items start at 0 again. After "d0 notes" and "f1 a.md", the line "f1
            // b.md" gets index 1, at 1 and the key "fnotes/b.md".
            folders.resize(depth);
            counts.resize(depth + 1);
            HeldItem item;
            item.depth = depth;
            item.index = counts[depth]++;
            item.at = files;
            item.key = line[0];
            if (depth > 0) item.key += folders[depth - 1] + '/';
            item.key += unescaped(line.substr(space + 1));
            if (item.is_folder()) {
                folders.emplace_back(item.path());
            } else {
                ++files;
            }
            items.push_back(std::move(item));
        }
    }
    return items;
}

// Returns the lines a node takes and adds its files to `files`: a folder holding two files gives 3
// lines and 2 files.
std::size_t count_lines(const TreeNode& node, std::size_t& files) {
    if (!node.is_folder) {
        ++files;
        return 1;
    }
    std::size_t lines = 1;
    for (const auto& child : node.children) lines += count_lines(child, files);
    return lines;
}

}  // namespace

void append_listing_lines(std::string& out, const std::vector<TreeNode>& nodes, int depth) {
    for (const auto& node : nodes) append_node_lines(out, node, depth);
}

std::optional<ListingDifference> listing_difference(const std::vector<std::string>& before,
                                                    const std::vector<TreeNode>& after, std::size_t limit) {
    auto held = held_items(before);
    if (!held) return std::nullopt;
    // The views point into the keys of `held`, which must not change while the map is in use.
    std::unordered_map<std::string_view, std::size_t> by_key;
    by_key.reserve(held->size());
    for (std::size_t i = 0; i < held->size(); ++i) {
        if (!by_key.emplace((*held)[i].key, i).second) return std::nullopt;  // one name twice in a folder
    }

    ListingDifference difference;
    std::vector<bool> kept(held->size(), false);
    std::unordered_set<std::string> added_keys;
    std::size_t changed = 0;
    std::size_t files = 0;  // file positions in the new listing
    bool exact = true;
    std::string key;
    const auto walk = [&](const auto& self, const std::vector<TreeNode>& nodes, const std::string& folder) -> void {
        for (std::size_t i = 0; i < nodes.size() && exact; ++i) {
            const TreeNode& node = nodes[i];
            // With the type in the key, a file replaced by a folder of the same name is one
            // removal and one addition.
            key.assign(1, node.is_folder ? 'd' : 'f');
            if (!folder.empty()) key += folder + '/';
            key += node.name;
            if (const auto found = by_key.find(key); found != by_key.end()) {
                if (kept[found->second]) {
                    exact = false;
                    return;
                }
                kept[found->second] = true;
                if (node.is_folder) {
                    // The path is copied out because the deeper levels overwrite the shared `key`.
                    self(self, node.children, key.substr(1));
                } else {
                    ++files;
                }
                continue;
            }
            if (!added_keys.insert(key).second) {
                exact = false;
                return;
            }
            // `files` is read before count_lines moves it past the node, so `at` is where the
            // node's first file stands. The limit is checked before the lines are written, which
            // spares building text for a large addition.
            ListingDifference::Added added{folder, i, files, {}};
            changed += count_lines(node, files);
            if (changed > limit) {
                exact = false;
                return;
            }
            append_node_lines(added.entries, node, 0);
            difference.added.push_back(std::move(added));
        }
    };
    walk(walk, after, std::string());
    if (!exact) return std::nullopt;

    // What is left of the old listing is gone; below a folder that went, nothing is named again.
    constexpr auto kNone = std::numeric_limits<std::size_t>::max();
    std::size_t inside = kNone;  // the depth of the folder being passed over
    for (std::size_t i = 0; i < held->size(); ++i) {
        const HeldItem& item = (*held)[i];
        // Lines run depth first, so deeper items belong to the removed folder until one at its
        // depth or above comes. Old lines "d0 notes", "f1 a.md", "f1 b.md", "f0 c.md" against a
        // tree with only c.md give one removal, notes with 2 files, while `changed` grows by 3.
        if (inside != kNone && item.depth > inside) {
            ++changed;
            if (!item.is_folder()) ++difference.removed.back().files;
            continue;
        }
        inside = kNone;
        if (kept[i]) continue;
        ++changed;
        difference.removed.push_back({std::string(item.path()), item.index, item.at, item.is_folder() ? 0u : 1u});
        if (item.is_folder()) inside = item.depth;
    }
    if (changed > limit) return std::nullopt;
    return difference;
}

void append_difference_json(std::string& out, const ListingDifference& difference) {
    out += "{\"removed\":[";
    for (std::size_t i = 0; i < difference.removed.size(); ++i) {
        const auto& item = difference.removed[i];
        if (i > 0) out += ',';
        out += "{\"path\":";
        append_json_string(out, item.path);
        out += ",\"index\":" + std::to_string(item.index) + ",\"at\":" + std::to_string(item.at) +
               ",\"files\":" + std::to_string(item.files) + '}';
    }
    out += "],\"added\":[";
    for (std::size_t i = 0; i < difference.added.size(); ++i) {
        const auto& item = difference.added[i];
        if (i > 0) out += ',';
        out += "{\"folder\":";
        append_json_string(out, item.folder);
        out += ",\"index\":" + std::to_string(item.index) + ",\"at\":" + std::to_string(item.at) + ",\"entries\":";
        append_json_string(out, item.entries);
        out += '}';
    }
    out += "]}";
}

}  // namespace quorvane
