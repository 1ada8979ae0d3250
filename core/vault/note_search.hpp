#pragma once
// The note search in the core: the page's scoring of paths, contents and tags
// and its snippet, computed over the vault's files read afresh on every call,
// across cores. The final order among equal scores (the locale's collation)
// stays with the page, so a search answers every hit that reaches the
// limit-th best score, and the page sorts and cuts.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "vault/vault_dir.hpp"
#include "vault/vault_state.hpp"

namespace quorvane {

inline constexpr int kPathEqualsWeight = 100;
inline constexpr int kPathEndsWithWeight = 80;
inline constexpr int kPathContainsWeight = 40;
inline constexpr int kContentWeight = 25;
inline constexpr int kTagWeight = 30;
inline constexpr std::size_t kSnippetContext = 48;  // UTF-16 code units each side, as the page counts
// Past this many hits tied at the limit-th score (a one-letter query ties
// most of a vault), those hits come as their paths alone: the page shows a
// few of them and asks for just their snippets (snippets_for).
inline constexpr std::size_t kTiedSnippets = 100;

struct NoteHit {
    std::string path;
    std::u16string snippet;  // code units, as the page would cut them
    int score = 0;
    bool matched = false;       // the content holds q: it has a snippet, made once the hit is answered
    bool snippet_left = false;  // one of many ties: answered by its path alone, its snippet made when asked
};

// The text in lower case, as the page lower-cases it, into `out`; answers
// whether the text is all ASCII (then every byte is one code unit to the
// page, and lower-casing is arithmetic on eight bytes at a time).
bool lower_into(std::string_view text, std::string& out);

// The path's part of the score; `lower_path` is the path in lower case.
int path_score(std::string_view lower_path, std::string_view q);

// The score and (unless `snippet` is false) the snippet of one file from its
// text; `q` is trimmed and in lower case, and not empty. `lowered` is a
// buffer the caller reuses.
NoteHit score_note(std::string_view path, std::string_view text, std::string_view q, std::string& lowered,
                   bool snippet = true);

struct SearchAnswer {
    std::vector<NoteHit> hits;
    bool replaced = false;  // stopped early: `hits` is empty
    std::size_t files_read = 0;  // texts read, for tests and benchmarks
};

// Every text file of the vault's listing whose score is above 0 and reaches
// the limit-th best score, in list order. `replaced` is polled while files are
// read; when it answers true the search stops and answers `replaced`.
Result<SearchAnswer> search_notes(const VaultState& state, std::string_view q, std::size_t limit,
                                  const std::function<bool()>& replaced = {});

// The answer from every hit found (scored without snippets), each with its
// place in `files` (the listing searched): those reaching the limit-th best
// score for `q`, in list order, with the snippets of all but many ties made
// from their texts in `dir`.
SearchAnswer rank_found(std::vector<std::pair<std::size_t, NoteHit>> found, const std::vector<std::string>& files,
                        std::size_t limit, std::string_view q, const VaultDir& dir);

// The snippet of each of `paths` for `q` as its search hit has it ("" for a
// file that does not hold q or cannot be read).
Result<std::vector<std::u16string>> snippets_for(const VaultState& state, std::string_view q, const std::vector<std::string>& paths);

JsonText search_answer_json(const SearchAnswer& answer);

}  // namespace quorvane
