/*
 * Scores notes against a query by path, content and tags, and hands the best ones back with a
 * snippet of text around the match. search_notes lists the vault and scans its text files, where
 * score_note rates each text and positive scores are gathered under a mutex. rank_found then keeps
 * what can reach the limit and reads those files again for their snippets. When many hits tie at
 * the last score, their snippets are left out; search_answer_json sends such hits as bare paths,
 * and snippets_for can make snippets for given paths. Queries must arrive in lower case, since
 * they are compared with lowered text.
 */
#include "vault/note_search.hpp"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "vault/file_ops.hpp"
#include "vault/listing.hpp"
#include "vault/page_text.hpp"
#include "vault/snippet_bounds.hpp"
#include "vault/vault_dir.hpp"
#include "vault/vault_scan.hpp"
#include "vault/wiki_links.hpp"

namespace quorvane {

namespace {

std::size_t find_in(std::string_view haystack, std::string_view needle) {
    const void* at = ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size());
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - haystack.data()) : std::string_view::npos;
}

}  // namespace

// Returns true when the text is pure ASCII; `out` then has the same length and a byte offset in
// one is the same place in the other. At the first other byte the whole text is redone by js_lower
// and that guarantee ends. `text` must not point into `out`, which is resized before it is read.
bool lower_into(std::string_view text, std::string& out) {
    out.resize(text.size());
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080ull) {
            out = js_lower(text);
            return false;
        }
        // A high bit where a byte is at least "A", and where it is past "Z": both means a capital.
        const std::uint64_t from_a = word + 0x3F3F3F3F3F3F3F3Full;
        // No byte exceeds 0x7F here, so neither sum carries into its neighbour. "A" (0x41) plus
        // 0x3F is 0x80 and sets the high bit; "Z" (0x5A) plus 0x25 is 0x7F and does not, while "["
        // (0x5B) does. For a capital the remaining 0x80 shifts down to 0x20, the bit that turns
        // 0x41 into 0x61.
        const std::uint64_t past_z = word + 0x2525252525252525ull;
        word |= ((from_a & ~past_z) & 0x8080808080808080ull) >> 2;
        std::memcpy(out.data() + i, &word, 8);
    }
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            out = js_lower(text);
            return false;
        }
        out[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return true;
}

namespace {

// Folds the tag while comparing, so no lowered copy is made. An empty `wanted` is found in any
// tag.
bool ascii_contains_folded(std::string_view tag, std::string_view wanted) {
    // `wanted` is in lower case; the tag is ASCII.
    if (wanted.size() > tag.size()) return false;
    for (std::size_t at = 0; at + wanted.size() <= tag.size(); ++at) {
        std::size_t k = 0;
        while (k < wanted.size()) {
            char c = tag[at + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (c != wanted[k]) break;
            ++k;
        }
        if (k == wanted.size()) return true;
    }
    return false;
}

// The weight is added once for each matching tag handed over, so two matching tags count double.
int tag_score(std::string_view text, std::string_view q) {
    // A tag counts when its name, in lower case, holds q without one leading "#".
    // Tag names are ASCII: a query with any other letter matches none.
    const auto wanted = q.starts_with('#') ? q.substr(1) : q;
    if (!is_ascii(wanted)) return 0;
    int score = 0;
    for_each_tag(text, [&](std::string_view tag) {
        if (ascii_contains_folded(tag, wanted)) score += kTagWeight;
    });
    return score;
}

// The text around the match at `at` (a byte offset into the lower-case
// text), cut at code units as the page cuts it: white space runs made one
// blank, trimmed, "…" where it was cut.
std::u16string snippet_at(std::string_view text, bool ascii, std::string_view lowered, std::size_t at,
                          std::string_view q) {
    // Positions from here on are UTF-16 units. In ASCII text a byte is a unit, so the offset
    // serves as it is and nothing needs counting.
    const std::size_t match = ascii ? at : utf16_length(lowered.substr(0, at));
    const std::size_t total = ascii ? text.size() : utf16_length(text);
    std::size_t start = 0;
    if (match > kSnippetContext) {
        // The stretch before the match, and two units more to see what precedes its first place.
        const std::size_t offset = match - kSnippetContext >= 2 ? match - kSnippetContext - 2 : 0;
        // Converts only the stretch needed to choose the start, not the whole text before the
        // match. With a match at 100 and a context of 40, the window would run from 58 to 100.
        const std::u16string window = ascii ? std::u16string(text.begin() + static_cast<std::ptrdiff_t>(offset),
                                                             text.begin() + static_cast<std::ptrdiff_t>(match))
                                            : utf16_slice(text, offset, match);
        start = snippet_start(window, offset, match, kSnippetContext);
    }
    std::size_t end = std::min(total, match + utf16_length(q) + kSnippetContext);
    if (!ascii && end < total) {
        // Takes one unit on either side of the cut, from which snippet_end settles the final end.
        // ASCII has no characters of two units, so its end needs no such look.
        const std::u16string around = utf16_slice(text, end - 1, end + 1);
        if (around.size() == 2) end = snippet_end(end, around[0], around[1]);
    }
    std::u16string cut;
    if (ascii) cut.assign(text.begin() + static_cast<std::ptrdiff_t>(start), text.begin() + static_cast<std::ptrdiff_t>(end));
    else cut = utf16_slice(text, start, end);
    std::u16string collapsed;
    collapsed.reserve(cut.size() + 2);
    bool space = false;
    for (const char16_t u : cut) {
        if (is_js_space(u)) {
            space = true;
            continue;
        }
        // A blank is written only once a further visible unit follows, and never first, which
        // trims both ends: "  a   b " becomes "a b".
        if (space && !collapsed.empty()) collapsed += u' ';
        space = false;
        collapsed += u;
    }
    std::u16string out;
    if (start > 0) out += u'…';
    out += collapsed;
    if (end < total) out += u'…';
    return out;
}

}  // namespace

// Only the first test that holds counts. For the query "a.md", the path "a.md" is equal,
// "notes/a.md" ends with it and "a.md.bak" merely contains it.
int path_score(std::string_view lower_path, std::string_view q) {
    if (lower_path == q) return kPathEqualsWeight;
    if (lower_path.ends_with(q)) return kPathEndsWithWeight;
    if (find_in(lower_path, q) != std::string_view::npos) return kPathContainsWeight;
    return 0;
}

// `lowered` is a scratch buffer used twice: the path must be scored before the text overwrites it,
// and snippet_at then needs the lowered text still in it. A note found only by its path or tags
// has a score but is not `matched`, so it gets no snippet. The caller fills in the hit's path.
NoteHit score_note(std::string_view path, std::string_view text, std::string_view q, std::string& lowered, bool snippet) {
    NoteHit hit;
    lower_into(path, lowered);
    hit.score = path_score(lowered, q);
    const bool ascii = lower_into(text, lowered);
    const std::size_t at = find_in(lowered, q);
    if (at != std::string_view::npos) hit.score += kContentWeight;
    hit.score += tag_score(text, q);
    hit.matched = hit.score > 0 && at != std::string_view::npos;
    if (hit.matched && snippet) hit.snippet = snippet_at(text, ascii, lowered, at, q);
    return hit;
}

namespace {

// Reads the file afresh, so it may have changed since it was scored; if it cannot be read or no
// longer holds q, the snippet is empty.
std::u16string snippet_in(const VaultDir& dir, const std::string& path, std::string_view q, std::string& lowered) {
    std::string text;
    if (!read_text_into(dir, path, text)) return {};
    lowered.clear();
    const bool ascii = lower_into(text, lowered);
    const std::size_t at = find_in(lowered, q);
    return at == std::string_view::npos ? std::u16string{} : snippet_at(text, ascii, lowered, at, q);
}

}  // namespace

// Gives one snippet for each path in the same order, empty ones included, so that positions in the
// two lists correspond.
Result<std::vector<std::u16string>> snippets_for(const VaultState& state, std::string_view q, const std::vector<std::string>& paths) {
    auto root = state.root_of();
    if (!root) return fail(root.error());
    auto dir = VaultDir::open(*root);
    if (!dir) return fail(dir.error());
    std::vector<std::u16string> snippets;
    std::string lowered;
    for (const auto& path : paths) snippets.push_back(q.empty() ? std::u16string{} : snippet_in(*dir, path, q, lowered));
    return snippets;
}

Result<SearchAnswer> search_notes(const VaultState& state, std::string_view q, std::size_t limit,
                                  const std::function<bool()>& replaced) {
    auto vault = list_vault(state);
    if (!vault) return fail(vault.error());
    const auto& files = vault->files;
    SearchAnswer answer;
    if (q.empty()) {
        // Nothing to look for: the first files of the list as they are, whatever their kind.
        for (std::size_t i = 0; i < files.size() && i < limit; ++i) answer.hits.push_back({files[i], {}, 0});
        return answer;
    }

    std::mutex found_mutex;
    std::vector<std::pair<std::size_t, NoteHit>> found;
    std::atomic<std::size_t> read{0};
    const auto visit = [&](std::size_t index, std::string_view text) {
        read.fetch_add(1, std::memory_order_relaxed);
        // Each scanning thread keeps its own buffer and reuses its memory from note to note, so
        // the lock is needed only for adding to `found`.
        thread_local std::string lowered;
        // Snippets are not made here, as most scores may never be shown; rank_found makes them for
        // the hits it keeps.
        NoteHit hit = score_note(files[index], text, q, lowered, false);
        if (hit.score <= 0) return;
        const std::lock_guard lock(found_mutex);
        found.emplace_back(index, std::move(hit));
    };
    ScanOptions options;
    options.wanted = [](std::string_view path) { return is_text_path(path); };
    options.stop = replaced;
    // A scan that ends early yields no hits at all, only the mark, so a partial result is never
    // ranked.
    if (!scan_text_files(vault->dir, files, visit, options)) {
        answer.replaced = true;
        return answer;
    }
    auto ranked = rank_found(std::move(found), files, limit, q, vault->dir);
    ranked.files_read = read.load();
    return ranked;
}

SearchAnswer rank_found(std::vector<std::pair<std::size_t, NoteHit>> found, const std::vector<std::string>& files,
                        std::size_t limit, std::string_view q, const VaultDir& dir) {
    SearchAnswer answer;
    // Only ties at the limit-th score need the page's collation; lower scores can never show.
    int threshold = 1;
    if (limit == 0) {
        threshold = INT32_MAX;
    } else if (found.size() > limit) {
        std::vector<int> scores;
        scores.reserve(found.size());
        for (const auto& [index, hit] : found) scores.push_back(hit.score);
        // Puts the limit-th highest score in its place without a full sort. Scores 9, 5, 5, 5, 2
        // with a limit of 2 give a threshold of 5: four hits are kept, more than the limit, and
        // the 2 is dropped.
        std::nth_element(scores.begin(), scores.begin() + static_cast<std::ptrdiff_t>(limit - 1), scores.end(), std::greater<>());
        threshold = scores[limit - 1];
    }
    // Hits were gathered in whatever order the scan reached them; sorting by index restores list
    // order, which the answer keeps instead of ranking by score.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t ties = 0;
    for (auto& [index, hit] : found) {
        if (hit.score < threshold) continue;
        if (hit.score == threshold) ++ties;
        hit.path = files[index];
        answer.hits.push_back(std::move(hit));
    }
    // Only the hits answered get their snippets, and only the ties the page may show.
    const bool leave_ties = found.size() > limit && ties > kTiedSnippets;
    std::string lowered;
    for (auto& hit : answer.hits) {
        if (leave_ties && hit.score == threshold) hit.snippet_left = true;
        else if (hit.matched) hit.snippet = snippet_in(dir, hit.path, q, lowered);
    }
    return answer;
}

JsonText search_answer_json(const SearchAnswer& answer) {
    JsonText json;
    json.text = "{\"hits\":[";
    bool first = true;
    std::vector<const NoteHit*> ties;
    for (const auto& hit : answer.hits) {
        // rank_found leaves out snippets only at the threshold score, which is why one score can
        // stand for the whole group below.
        if (hit.snippet_left) {
            ties.push_back(&hit);
            continue;
        }
        if (!first) json.text += ',';
        first = false;
        json.text += "{\"path\":";
        append_json_string(json.text, hit.path);
        json.text += ",\"snippet\":";
        append_json_utf16(json.text, hit.snippet);
        json.text += ",\"score\":" + std::to_string(hit.score) + '}';
    }
    json.text += ']';
    if (!ties.empty()) {
        // Many ties travel as their paths alone, in list order, with the one score they share.
        json.text += ",\"ties\":{\"score\":" + std::to_string(ties.front()->score) + ",\"paths\":[";
        for (std::size_t i = 0; i < ties.size(); ++i) {
            if (i) json.text += ',';
            append_json_string(json.text, ties[i]->path);
        }
        json.text += "]}";
    }
    json.text += ",\"replaced\":";
    json.text += answer.replaced ? "true}" : "false}";
    return json;
}

}  // namespace quorvane
