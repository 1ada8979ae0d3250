#pragma once
// Wiki links ([[target|label]]) and #tags in the core: the same grammar,
// resolution and move rewriting as the page's, on UTF-8 text, so the core's
// search, links records and rewrites answer as the page would. Offsets are
// bytes; every character the grammar looks at is ASCII, so matches fall
// where the page's do.
#include <array>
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
    std::string_view target;  // trimmed; an escaped pipe's backslash ([[Note\\|label]]) is no part of it
    // Where the label part begins inside the text (its "|", or the "\\" of an escaped "\\|"), if any.
    std::size_t bar = std::string_view::npos;
};

// A target's note and anchor: "Note#Heading" is "Note" and "#Heading".
struct SplitTarget {
    std::string_view note;
    std::string_view anchor;
};
SplitTarget split_anchor(std::string_view target);

// Occurrences in the text's prose (none in code, see code_spans.hpp) left
// to right, without overlap; `line` reads one line of a rendered paragraph.
std::vector<WikiLinkMatch> find_wiki_links(std::string_view text, bool line = false);

// The pieces of a text tags are read from: its prose without its links (a "#" in a link is an anchor).
std::vector<std::string_view> tag_pieces(std::string_view text);

// Tag names (without "#") in text order, repetitions kept.
std::vector<std::string_view> find_tags(std::string_view text);

// The tags of one piece of prose, one call each.
template <typename Visit>
void for_each_tag_in(std::string_view text, Visit&& visit) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto tag_char = [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-'; };
    std::size_t at = text.find('#');
    while (at != std::string_view::npos) {
        // "#", a letter, then 1 to 40 of letters, digits, "_" and "-".
        const std::size_t i = at + 1;
        if (i < text.size() && letter(text[i])) {
            std::size_t j = i + 1;
            while (j < text.size() && j - i <= 40 && tag_char(text[j])) ++j;
            if (j - i >= 2) {
                visit(text.substr(i, j - i));
                at = text.find('#', j);
                continue;
            }
        }
        at = text.find('#', at + 1);
    }
}

// The tags of a text, one call each, without gathering them.
template <typename Visit>
void for_each_tag(std::string_view text, Visit&& visit) {
    if (text.find('#') == std::string_view::npos) return;
    for (const auto piece : tag_pieces(text)) for_each_tag_in(piece, visit);
}

// The path without its last "." part, when that part is one or more characters.
std::string_view strip_extension(std::string_view path);

// Files the page shows as text (everything but images, PDFs, archives and fonts).
bool is_text_path(std::string_view path);

// Files whose links are rewritten when an item moves.
bool is_rewritten_path(std::string_view path);

// Resolution of link targets against one file list, rule by rule, in any
// letter case: for a target with a folder the exact path, the path without
// its extension, the paths ending in "/" and the target (with or without
// extension), then the files whose name or stem is the target's name, then
// those whose stem is that name without its extension. Where a rule finds
// several files: a text file over another kind (unless the target named the
// file with its extension), then the one nearest the linking file (see
// link_distance), then path order (compare_paths). A target that resolves
// no way and holds "#" is resolved by its part before the first "#"; with
// nothing there it is the file the link is written in.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

class WikiResolver {
public:
    explicit WikiResolver(std::vector<std::string> files);
    struct Resolved {
        std::optional<std::uint32_t> file;
        std::string_view note;    // the part of the target that named it
        std::string_view anchor;  // "#…" when only the note part resolved
    };
    // `from` is the list position of the file the link is written in, if known.
    Resolved resolve_link(std::string_view target, std::optional<std::uint32_t> from = std::nullopt) const;
    std::optional<std::uint32_t> resolve(std::string_view target, std::optional<std::uint32_t> from = std::nullopt) const {
        return resolve_link(target, from).file;
    }
    const std::vector<std::string>& files() const { return files_; }

private:
    std::optional<std::uint32_t> resolve_whole(std::string_view target, std::optional<std::uint32_t> from) const;
    using Buckets = std::unordered_map<std::string, std::vector<std::uint32_t>, StringHash, std::equal_to<>>;
    std::vector<std::string> files_;
    std::vector<std::string> lower_;
    std::vector<bool> text_;  // is_text_path of each file
    Buckets all_by_stem_;  // files by the lower-case stem of their name, in list order
    std::vector<std::uint32_t> odd_;  // paths whose last dot is in a folder name
    Buckets odd_without_extension_;  // those paths by their lower case without the "extension"
};

// Code point order of two UTF-8 paths: -1, 0 or 1. The page compares the same way.
int compare_paths(std::string_view a, std::string_view b);

// How far a candidate lies from the linking file, to compare as a whole
// (smaller is nearer): fewer shared folders, then not the same folder, then
// more steps down from the shared folder.
std::array<int, 3> link_distance(std::optional<std::string_view> from, std::string_view candidate);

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
    bool admits_whole(std::string_view target) const;
    std::unordered_set<std::string, StringHash, std::equal_to<>> names_;
    std::vector<std::string> odd_;
};

// The target as resolution compares it: trimmed, lower case, "\" as "/".
std::string resolution_key(std::string_view target);

// An item that moves: a file, or a folder with all it holds.
struct MovedItem {
    std::string from;
    std::string to;
    bool is_folder = false;
    // Where `path` is after the move, or nullopt when the move leaves it where it is.
    std::optional<std::string> new_location(std::string_view path) const;
};
MovedItem moved_item(std::string from, std::string to, const std::vector<std::string>& files);
// The paths a move concerns, each listed file it moves at its old place and its new one:
// the links that matter name one of them.
std::vector<std::string> moved_paths(const MovedItem& moved, const std::vector<std::string>& files);
// The list with every path the move carries at its new place, each at its old position.
std::vector<std::string> files_after(const std::vector<std::string>& files, const MovedItem& moved);

// How a link written in the file at `from` names `file` after the move (both
// positions in `after`): the bare name where it leads there, otherwise the
// shortest folder-qualified tail that does; without the extension first.
std::string written_target(const WikiResolver& after, std::uint32_t from, std::uint32_t file, std::string_view anchor);

// The text of the file at list position `from` with every link that resolved
// to the moved item (or into it), and every link the moved item would take
// from another file by coming nearer, written to lead to the same file after
// the move (see written_target; the list after the move keeps each file's
// position); every other byte stays. nullopt when nothing changed.
std::optional<std::string> rewrite_links_in(std::string_view text, std::uint32_t from, const WikiResolver& before,
                                            const WikiResolver& after, const MovedItem& moved,
                                            const TargetFilter* filter = nullptr);

}  // namespace quorvane
