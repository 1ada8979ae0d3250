/*
 * Finds the [[links]] in a text's prose, works out which listed file each one means, and rewrites
 * those whose meaning a move would change. find_wiki_links gives byte offsets into the text;
 * WikiResolver indexes the file list by lowered names and ranks the files that fit a target. For a
 * move, rewrite_links_in resolves each link against a resolver for the list before and one for the
 * list after, and asks written_target for new wording where needed. Files are passed about as
 * positions in these lists, so both must hold the same files in the same order. TargetFilter is a
 * cheap test that spares links which cannot concern the given paths.
 */
#include "vault/wiki_links.hpp"

#include <algorithm>
#include <array>

#include "vault/code_spans.hpp"
#include "vault/page_text.hpp"

namespace quorvane {

namespace {

// A path that ends in "/" gives an empty name.
std::string_view last_segment(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}


// The links of one range of prose, [from, to) of `text`, appended to `links`.
void links_in(std::string_view text, std::size_t from, std::size_t to, std::vector<WikiLinkMatch>& links) {
    // Only the end is cut off, so a link cannot close beyond the range while every offset still
    // counts from the start of the whole text.
    text = text.substr(0, to);
    std::size_t at = text.find("[[", from);
    while (at != std::string_view::npos) {
        // The target is the longest run without "]" or "|"; a shorter one could
        // never be followed by "|" or "]]", so no other split can match.
        const std::size_t target_from = at + 2;
        std::size_t i = target_from;
        while (i < text.size() && text[i] != ']' && text[i] != '|') ++i;
        std::size_t end = std::string_view::npos;
        std::size_t bar = std::string_view::npos;
        // An empty target, or one that runs to the end of the range, is no link. "[" does not stop
        // the run, so "[[a [[b]]" is one link with the target "a [[b".
        if (i > target_from && i < text.size()) {
            if (text.compare(i, 2, "]]") == 0) {
                end = i + 2;
            } else if (text[i] == '|') {
                std::size_t j = i + 1;
                while (j < text.size() && text[j] != ']') ++j;
                // The label needs at least one character: "[[Note|]]" is not a link. Here j may
                // equal the text's size, which compare accepts and answers as unequal.
                if (j > i + 1 && text.compare(j, 2, "]]") == 0) {
                    end = j + 2;
                    bar = i;
                }
            }
        }
        if (end == std::string_view::npos) {
            // Goes on one byte further, not past the failed run, so a link that opens inside that
            // run is still found: "[[a]b [[c]]" gives "c".
            at = text.find("[[", at + 1);
            continue;
        }
        auto written = text.substr(target_from, i - target_from);
        if (bar != std::string_view::npos && written.ends_with('\\')) {
            // [[Note\\|label]]: a pipe escaped inside a markdown table.
            written.remove_suffix(1);
            // The bar now stands on the backslash, so a rewrite that copies from the bar onwards
            // keeps the escape. In "[[Note\|label]]" it moves from 7 to 6, and "\|label]]" is
            // copied.
            --bar;
        }
        links.push_back({at, end, js_trim(written), bar});
        at = text.find("[[", end);
    }
}

}  // namespace

std::vector<WikiLinkMatch> find_wiki_links(std::string_view text, bool line) {
    std::vector<WikiLinkMatch> links;
    for (const auto& [from, to] : prose_ranges(text, line)) links_in(text, from, to, links);
    return links;
}

// Answers the prose with its links cut out, as views into `text`: "a [[b]] c" gives "a " and " c".
// Two links side by side leave an empty piece between them.
std::vector<std::string_view> tag_pieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::vector<WikiLinkMatch> links;
    for (const auto& [from, to] : prose_ranges(text)) {
        // Links left from an earlier range would begin before `at`, and the unsigned length below
        // would wrap round.
        links.clear();
        links_in(text, from, to, links);
        std::size_t at = from;
        for (const auto& link : links) {
            pieces.push_back(text.substr(at, link.begin - at));
            at = link.end;
        }
        pieces.push_back(text.substr(at, to - at));
    }
    return pieces;
}

std::vector<std::string_view> find_tags(std::string_view text) {
    std::vector<std::string_view> tags;
    for_each_tag(text, [&](std::string_view tag) { tags.push_back(tag); });
    return tags;
}

// Cuts at the first "#", which stays with the anchor: "Note#A#B" gives "Note" and "#A#B". Putting
// the two parts together gives the target again.
SplitTarget split_anchor(std::string_view target) {
    const auto hash = target.find('#');
    if (hash == std::string_view::npos) return {target, {}};
    return {target.substr(0, hash), target.substr(hash)};
}

// Cuts at the last dot of the whole path, even one in a folder name: "v1.2/readme" becomes "v1". A
// dot at the very end stays. The resolver and the filter keep separate records for paths cut
// inside a folder name.
std::string_view strip_extension(std::string_view path) {
    const auto dot = path.rfind('.');
    return dot != std::string_view::npos && dot + 1 < path.size() ? path.substr(0, dot) : path;
}

// Looks at the last name only, so a dot in a folder name does not count. A name without an
// extension, or with one not listed here, is taken as text.
bool is_text_path(std::string_view path) {
    static constexpr std::array<std::string_view, 12> kNotText = {
        "png", "jpg", "jpeg", "gif", "webp", "svg", "ico", "pdf", "zip", "woff", "woff2", "ttf"};
    const auto name = last_segment(path);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return true;
    const auto extension = name.substr(dot + 1);
    const std::string lower = js_lower(extension);
    return std::find(kNotText.begin(), kNotText.end(), lower) == kNotText.end();
}

// Unlike is_text_path this admits only what is listed, so a file with an unknown extension or none
// is left out. Letter case does not matter.
bool is_rewritten_path(std::string_view path) {
    static constexpr std::array<std::string_view, 21> kRewritten = {
        ".md", ".txt", ".cfm", ".cfc", ".sql", ".json", ".js", ".ts", ".tsx", ".jsx", ".html",
        ".css", ".yaml", ".yml", ".xml", ".sh", ".py", ".rb", ".php", ".csv", ".log"};
    const std::string lower = js_lower(path);
    return std::any_of(kRewritten.begin(), kRewritten.end(),
                       [&](std::string_view ext) { return std::string_view(lower).ends_with(ext); });
}

// lower_ and text_ run parallel to files_, and the maps hold positions in it, so the list must not
// change once it is indexed.
WikiResolver::WikiResolver(std::vector<std::string> files) : files_(std::move(files)) {
    const auto count = files_.size();
    lower_.reserve(count);
    text_.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        lower_.push_back(js_lower(files_[i]));
        text_.push_back(is_text_path(files_[i]));
        const std::string_view view(lower_.back());
        const auto name = last_segment(view);
        all_by_stem_[std::string(strip_extension(name))].push_back(i);
        const auto dot = view.rfind('.');
        // True when the last dot stands before the last name. For "v1.2/readme" the name starts at
        // 5 and the dot is at 2, so the path without its extension is "v1", which a lookup by the
        // stem "readme" would miss.
        if (dot != std::string_view::npos && dot < view.size() - name.size()) {
            odd_.push_back(i);
            odd_without_extension_[std::string(strip_extension(view))].push_back(i);
        }
    }
}

// The form in which targets are compared with lowered paths: " Docs\Plan " becomes "docs/plan".
std::string resolution_key(std::string_view target) {
    std::string t = js_lower(js_trim(target));
    std::replace(t.begin(), t.end(), '\\', '/');
    return t;
}

int compare_paths(std::string_view a, std::string_view b) {
    // Bytes as unsigned: UTF-8 in byte order is code point order.
    const int order = a.compare(b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// A smaller answer is closer, compared from the first number on: more leading folders shared, then
// the very same folder, then fewer folders below the shared ones. From "a/b/x.md", "a/b/y.md"
// gives {-2, 0, 0} and "a/c/y.md" gives {-1, 1, 1}. Without a starting file all are equal, and
// path order decides.
std::array<int, 3> link_distance(std::optional<std::string_view> from, std::string_view candidate) {
    if (!from) return {0, 0, 0};
    // Collects only what stands before a slash, so the file's own name is never counted as a
    // folder.
    const auto folders = [](std::string_view path) {
        std::vector<std::string_view> parts;
        std::size_t at = 0;
        for (auto slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', at)) {
            parts.push_back(path.substr(at, slash - at));
            at = slash + 1;
        }
        return parts;
    };
    const auto mine = folders(*from);
    const auto theirs = folders(candidate);
    std::size_t shared = 0;
    while (shared < mine.size() && shared < theirs.size() && mine[shared] == theirs[shared]) ++shared;
    const int own_folder = shared == mine.size() && shared == theirs.size() ? 0 : 1;
    return {-static_cast<int>(shared), own_folder, static_cast<int>(theirs.size() - shared)};
}

// The whole target is tried first because a file name may itself hold "#": "C#" finds "C#.md" when
// there is one, and only otherwise the note "C" with the anchor "#". A target that is only an
// anchor answers the file it is written in.
WikiResolver::Resolved WikiResolver::resolve_link(std::string_view target, std::optional<std::uint32_t> from) const {
    if (auto whole = resolve_whole(target, from); whole || target.find('#') == std::string_view::npos) return {whole, target, {}};
    const auto [note, anchor] = split_anchor(target);
    if (js_trim(note).empty()) return {from, note, anchor};
    return {resolve_whole(note, from), note, anchor};
}

// Goes from the strictest reading to the loosest: the exact path, the path without its extension,
// the end of a path, then the bare name. The first stage with a fit ends the search, so distance
// only decides within a stage. A target whose folder fits nowhere still falls through to its name:
// "gone/plan" can find "docs/plan.md".
std::optional<std::uint32_t> WikiResolver::resolve_whole(std::string_view target, std::optional<std::uint32_t> from) const {
    const std::string t = resolution_key(target);
    if (t.empty()) return std::nullopt;
    const auto n = last_segment(std::string_view(t));
    const auto stem = strip_extension(n);
    std::optional<std::string_view> from_path;
    if (from) from_path = std::string_view(files_[*from]);

    struct Candidate {
        std::uint32_t file;
        int level;
        bool named_whole;
    };
    std::optional<Candidate> best;
    // The order of the page's closerCandidate: level, a text file unless named whole, distance, path order.
    const auto offer = [&](std::uint32_t i, int level, bool named_whole) {
        const Candidate candidate{i, level, named_whole};
        if (!best) {
            best = candidate;
            return;
        }
        const auto better = [&](const Candidate& a, const Candidate& b) {
            if (a.level != b.level) return a.level < b.level;
            // Kind comes before distance: "[[plan]]" means a far "plan.md" rather than a
            // "plan.png" beside the note, while "[[plan.png]]" names the picture whole and is not
            // set back.
            const int ka = a.named_whole || text_[a.file] ? 0 : 1;
            const int kb = b.named_whole || text_[b.file] ? 0 : 1;
            if (ka != kb) return ka < kb;
            const auto da = link_distance(from_path, files_[a.file]);
            const auto db = link_distance(from_path, files_[b.file]);
            if (da != db) return da < db;
            // Side by side, the file the target names whole beats one it names by stem ("Note.md" over "NoTe.md.md").
            if (a.named_whole != b.named_whole) return a.named_whole;
            return compare_paths(files_[a.file], files_[b.file]) < 0;
        };
        if (better(candidate, *best)) best = candidate;
    };
    std::vector<std::uint32_t> named;
    const auto take = [&](std::string_view key) {
        const auto bucket = all_by_stem_.find(key);
        if (bucket != all_by_stem_.end()) named.insert(named.end(), bucket->second.begin(), bucket->second.end());
    };
    take(stem);
    // A dot in the target may belong to the name: "note.v2" has the stem "note", yet "note.v2.md"
    // is filed under "note.v2". The check keeps one bucket from being taken twice.
    if (n != stem) take(n);
    if (t.find('/') != std::string::npos) {
        // A target with a folder may be a path (a bare name is a name, wherever its file is). A file
        // whose path is the target has the target's name, so its stem.
        for (const auto i : named) {
            if (lower_[i] == t) offer(i, 0, true);
        }
        if (best) return best->file;
        // A file that is the target once its extension goes has the target's name as its stem,
        // or is the target itself, unless its last dot is in a folder name.
        if (const auto odd = odd_without_extension_.find(std::string_view(t)); odd != odd_without_extension_.end()) {
            for (const auto i : odd->second) offer(i, 0, false);
        }
        for (const auto i : named) {
            if (strip_extension(lower_[i]) == t) offer(i, 0, false);
        }
        if (best) return best->file;
    }
    if (t.find('/') != std::string::npos) {
        // A path ending in "/" and the target, with or without its extension: such a
        // path has the target's name or stem as its stem, or its last dot in a folder name.
        const std::string suffix = '/' + t;
        // The leading slash in the suffix makes the match start at a folder's edge: "docs/plan"
        // fits "old/docs/plan.md" but not "mydocs/plan.md".
        const auto consider = [&](std::uint32_t i) {
            const std::string_view path(lower_[i]);
            if (path.ends_with(suffix)) offer(i, 0, true);
            else if (strip_extension(path).ends_with(suffix)) offer(i, 0, false);
        };
        for (const auto i : named) consider(i);
        for (const auto i : odd_) consider(i);
        if (best) return best->file;
    }
    // Level 1 is for a target whose extension differs from the file's: "note.txt" still finds
    // "note.md", but any file that fits at level 0 goes before it.
    for (const auto i : named) {
        const auto name = last_segment(std::string_view(lower_[i]));
        if (name == n) offer(i, 0, true);
        else if (strip_extension(name) == n) offer(i, 0, false);
        else if (strip_extension(name) == stem) offer(i, 1, false);
    }
    if (best) return best->file;
    return std::nullopt;
}

// Gathers every name under which a link could reach one of the paths: the last name with and
// without its extension, and the cut path where the last dot is in a folder name. These must cover
// each way resolve_whole matches, or a link that needs rewriting would be passed over.
TargetFilter::TargetFilter(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        const std::string lower = js_lower(path);
        const std::string_view view(lower);
        const auto name = last_segment(view);
        names_.emplace(name);
        names_.emplace(strip_extension(name));
        const auto dot = view.rfind('.');
        if (dot != std::string_view::npos && dot < view.size() - name.size()) odd_.emplace_back(strip_extension(view));
    }
}

// May admit a target that resolves elsewhere, since folders are not compared for ordinary names; a
// refusal means none of the paths can be what it names.
bool TargetFilter::admits_whole(std::string_view target) const {
    const std::string t = resolution_key(target);
    const auto n = last_segment(std::string_view(t));
    if (names_.contains(n) || names_.contains(strip_extension(n))) return true;
    const std::string suffix = '/' + t;
    return std::any_of(odd_.begin(), odd_.end(), [&](const std::string& odd) { return odd == t || odd.ends_with(suffix); });
}

// Tries the target whole and then without its anchor, as resolve_link does. A bare "#Heading" has
// no note to test and is admitted only if it fits as a whole.
bool TargetFilter::admits(std::string_view target) const {
    if (admits_whole(target)) return true;
    const auto [note, anchor] = split_anchor(target);
    return !anchor.empty() && !js_trim(note).empty() && admits_whole(note);
}

std::optional<std::string> MovedItem::new_location(std::string_view path) const {
    if (path == from) return to;
    // The slash must follow directly, so moving "docs" to "old/docs" takes "docs/a.md" to
    // "old/docs/a.md" and leaves "docs2/a.md" alone. The size test comes first because it keeps
    // the index within the path.
    if (is_folder && path.size() > from.size() && path.starts_with(from) && path[from.size()] == '/') {
        return to + std::string(path.substr(from.size()));
    }
    return std::nullopt;
}

// Gives the old and the new path of each moved file. A filter built from both admits links to the
// old place as well as links the file could newly attract at its new one.
std::vector<std::string> moved_paths(const MovedItem& moved, const std::vector<std::string>& files) {
    std::vector<std::string> paths;
    for (const auto& file : files) {
        if (auto location = moved.new_location(file)) {
            paths.push_back(file);
            paths.push_back(std::move(*location));
        }
    }
    return paths;
}

MovedItem moved_item(std::string from, std::string to, const std::vector<std::string>& files) {
    const std::string prefix = from + '/';
    const bool listed = std::find(files.begin(), files.end(), from) != files.end();
    const bool holds_files = std::any_of(files.begin(), files.end(), [&](const std::string& f) { return f.starts_with(prefix); });
    // With no file below it, an unlisted path without a dot is taken for an empty folder. This is
    // settled before `from` is moved away in the return.
    const bool is_folder = holds_files || (!listed && from.find('.') == std::string::npos);
    return {std::move(from), std::move(to), is_folder};
}

// Each file keeps its position, and the list is not sorted again: rewrite_links_in compares
// positions from the two resolvers, which would mean different files if the order changed.
std::vector<std::string> files_after(const std::vector<std::string>& files, const MovedItem& moved) {
    std::vector<std::string> after;
    after.reserve(files.size());
    for (const auto& file : files) after.push_back(moved.new_location(file).value_or(file));
    return after;
}

// Answers the shortest wording that leads from the note `from` to `file` after the move. For
// "a/b/plan.md" it tries "plan", "plan.md", "b/plan", "b/plan.md" and so on, and takes the first
// that resolves to that very file.
std::string written_target(const WikiResolver& after, std::uint32_t from, std::uint32_t file, std::string_view anchor) {
    // The name alone, then ever longer folder-qualified tails: each without its extension, then with it.
    const std::string_view path = after.files()[file];
    std::size_t start = path.size();
    while (true) {
        // The test for 0 keeps start - 1 from wrapping round. After the step back at the loop's
        // end, start is on a slash, so the search finds the one before it and the tail grows by
        // one folder.
        const auto slash = start == 0 ? std::string_view::npos : path.rfind('/', start - 1);
        start = slash == std::string_view::npos ? 0 : slash + 1;
        const auto tail = path.substr(start);
        for (const auto form : {strip_extension(tail), tail}) {
            std::string target(form);
            // Tested with the anchor on, as it will be written, because resolve_link first tries
            // the whole text as a file name.
            target.append(anchor);
            if (after.resolve_link(target, from).file == file) return target;
        }
        if (start == 0) break;
        --start;
    }
    // A file at the top that a nearer one of its name hides: the path is the best there is.
    return std::string(strip_extension(path)) + std::string(anchor);
}

// `from` is the position of the note that holds the text, the same in both resolvers, so a note
// that moves itself is judged from its new place. Answers nothing when the text need not change.
std::optional<std::string> rewrite_links_in(std::string_view text, std::uint32_t from, const WikiResolver& before,
                                            const WikiResolver& after, const MovedItem& moved,
                                            const TargetFilter* filter) {
    const auto links = find_wiki_links(text);
    std::string out;
    std::size_t copied = 0;
    bool changed = false;
    for (const auto& link : links) {
        if (filter && !filter->admits(link.target)) continue;
        const auto [resolved, note, anchor] = before.resolve_link(link.target, from);
        // [[#Heading]] is to the note it is written in, wherever that goes.
        if (!resolved || (!anchor.empty() && js_trim(note).empty())) continue;
        // A link to the moved item, or one the moved item would take from its file by coming nearer.
        if (!moved.new_location(before.files()[*resolved]) && after.resolve_link(link.target, from).file == resolved) continue;
        const auto new_target = written_target(after, from, *resolved, anchor);
        out.append(text.substr(copied, link.begin - copied));
        out += "[[";
        out.append(new_target);
        // Copies the label and closing brackets as written, with an escaped bar's backslash:
        // "[[plan|My plan]]" changes only before the bar.
        if (link.bar != std::string_view::npos) out.append(text.substr(link.bar, link.end - link.bar));
        else out += "]]";
        copied = link.end;
        changed = true;
    }
    if (!changed) return std::nullopt;
    out.append(text.substr(copied));
    // A moved file may still be reached by the same words: "[[plan]]" stays as it is when
    // "docs/plan.md" goes to "old/plan.md" and no other file takes the name.
    if (out == text) return std::nullopt;
    return out;
}

}  // namespace quorvane
