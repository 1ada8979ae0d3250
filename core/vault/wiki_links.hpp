#pragma once
// Wiki links ([[target|label]]) and #tags in the core: the same grammar,
// resolution and move rewriting as the page's, on UTF-8 text, so the core's
// search, links records and rewrites answer as the page would. Offsets are
// bytes; every character the grammar looks at is ASCII, so matches fall
// where the page's do.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quorvane {

struct WikiLinkMatch {
    std::size_t begin = 0;  // the first "["
    std::size_t end = 0;    // just past the closing "]]"
    std::string_view raw_target;  // as written, white space kept
    std::string_view target;      // trimmed
    std::size_t bar = std::string_view::npos;  // offset of the first "|" inside the match, if any
};

// Occurrences left to right, without overlap.
std::vector<WikiLinkMatch> find_wiki_links(std::string_view text);

// Tag names (without "#") in text order, repetitions kept.
std::vector<std::string_view> find_tags(std::string_view text);

// The path without its last "." part, when that part is one or more characters.
std::string_view strip_extension(std::string_view path);

// Files the page shows as text (everything but images, PDFs, archives and fonts).
bool is_text_path(std::string_view path);

// Files whose links are rewritten when an item moves.
bool is_rewritten_path(std::string_view path);

// Resolution of link targets against one file list; the first file of the
// list wins each rule: the exact path, the path without its extension, the
// file name, the name without its extension, in any letter case.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

class WikiResolver {
public:
    explicit WikiResolver(std::vector<std::string> files);
    std::optional<std::uint32_t> resolve(std::string_view target) const;
    const std::vector<std::string>& files() const { return files_; }

private:
    using Table = std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>>;
    std::vector<std::string> files_;
    Table exact_, without_extension_, by_name_, by_stem_;
};

// A quick test that passes every target that could resolve to one of the
// given paths (and few others): a target reaches a file only through the
// file's name or stem, or, when the last dot of its path is in a folder
// name, the path without that "extension". Checking it first spares a full
// resolution of the many links that cannot matter.
class TargetFilter {
public:
    explicit TargetFilter(const std::vector<std::string>& paths);
    bool admits(std::string_view target) const;

private:
    std::unordered_set<std::string, StringHash, std::equal_to<>> names_;
    std::unordered_set<std::string, StringHash, std::equal_to<>> odd_;
};

// The target as resolution compares it: trimmed, lower case, "\" as "/".
std::string resolution_key(std::string_view target);

// The text with every link that resolves to `from` (or into it, when the
// moved item is a folder) pointing at `to`; nullopt when nothing changed.
struct MovedItem {
    std::string from;
    std::string to;
    bool is_folder = false;
};
MovedItem moved_item(std::string from, std::string to, const std::vector<std::string>& files);
std::optional<std::string> rewrite_links_in(std::string_view text, const WikiResolver& resolver, const MovedItem& moved,
                                            const TargetFilter* filter = nullptr);

}  // namespace quorvane
