// The finding's text rules on arbitrary text: the first line is a query, the
// rest a note. Invariants: a snippet stays within its context and reaches the
// page as valid text, links lie inside the text in order, resolution answers
// a listed file, the quick filter never turns away a link that resolves to
// its file, and a rewrite leaves valid UTF-8.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "invariant.hpp"
#include "vault/note_search.hpp"
#include "vault/page_text.hpp"
#include "base/utf8.hpp"
#include "vault/wiki_links.hpp"

using namespace quorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (!is_valid_utf8(input)) return 0;
    const auto newline = input.find('\n');
    const std::string q = js_lower(js_trim(input.substr(0, newline == std::string_view::npos ? 0 : newline)));
    const std::string_view text = newline == std::string_view::npos ? input : input.substr(newline + 1);

    if (!q.empty()) {
        std::string lowered;
        const NoteHit hit = score_note("notes/Note.md", text, q, lowered);
        if (hit.snippet.size() > 2 * kSnippetContext + utf16_length(q) + 2) fuzz::broken("a snippet longer than its context");
        std::string json;
        append_json_utf16(json, hit.snippet);
        if (!is_valid_utf8(json)) fuzz::broken("a snippet that is not valid UTF-8 once written");
    }

    const auto links = find_wiki_links(text);
    std::size_t after = 0;
    std::vector<std::string> files{"Note.md", "a.b/c", "folder/Other.txt"};
    for (const auto& link : links) {
        if (link.begin < after || link.end > text.size() || link.end < link.begin + 4 ||
            text.substr(link.begin, 2) != "[[" || text.substr(link.end - 2, 2) != "]]") {
            fuzz::broken("a link outside the text, out of order or without its brackets");
        }
        after = link.end;
        const auto path = std::string(split_anchor(link.target).note);
        if (!js_trim(path).empty() && files.size() < 12) files.push_back(std::string(js_trim(path)) + ".md");
    }
    const WikiResolver resolver(files);
    for (std::size_t i = 0; i < files.size(); ++i) {
        // A backslash in a target is a "/": such a name is never its own link.
        if (files[i].find('\\') != std::string::npos) continue;
        // Written in the file itself: a bare name is a name, and of its namesakes the nearest is the one in its folder.
        const auto found = resolver.resolve(files[i], static_cast<std::uint32_t>(i));
        if (!found || js_lower(files[*found]) != js_lower(files[i])) fuzz::broken("a listed path that does not resolve to itself");
    }
    const TargetFilter filter({files.back()});
    for (const auto& link : links) {
        const auto found = resolver.resolve(link.target);
        if (found && *found >= files.size()) fuzz::broken("a resolution past the list");
        if (found && files[*found] == files.back() && !filter.admits(link.target)) {
            fuzz::broken("the filter turned away a link that resolves to its file");
        }
    }
    const auto moved = moved_item(files.back(), "moved/Über.md", files);
    const WikiResolver after_move(files_after(files, moved));
    const auto rewritten = rewrite_links_in(text, 0, resolver, after_move, moved);
    if (rewritten && !is_valid_utf8(*rewritten)) fuzz::broken("a rewrite that is not valid UTF-8");
    return 0;
}
