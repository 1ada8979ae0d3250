// The note search through the vault index against the scan it replaces:
// the same answers to the letter (paths, scores, snippets, order) over
// generated vaults of mixed scripts and cases, after outside changes heard
// through the real watcher, and after a restart from the database; and the
// runs' sketch never turns a match away.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "index/vault_index.hpp"
#include "run/command_table.hpp"
#include "index_settled.hpp"
#include "temp_dir.hpp"
#include "vault/note_search.hpp"
#include "vault/note_search_grams.hpp"
#include "vault/page_text.hpp"
#include "watcher/vault_watcher.hpp"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::write_text;

// Words the texts and names are made of: cases, scripts and letters whose lower case is longer,
// shorter or context-bound, so a run of the lower-case text differs from one of the text.
const std::vector<std::string> kWords = {
    "needle", "Needle", "NEEDLE", "idea", "Ideas", "note", "release 2.0", "İstanbul", "istanbul", "Straße", "ΟΔΟΣ",
    "σας", "ς", "🙂", "👩‍💻", "café", "cafe\u0301", "ǅ", "ﬃ", "\u212Aelvin", "Ⅻ", "a.b", "same/", "[[", "]]", "|",
    "tie", "x", "md", "\t", "\n\n", "  ", "—"};
const std::vector<std::string> kTags = {"#idea", "#Ideas", "#IDEA", "#needle-work", "#x", "#café", "#a/b", "#2026"};
const std::vector<std::string> kQueries = {
    "needle", "idea", "#idea", "ideas", "#ideas", "note", "note.md", "md", ".md", "i̇stanbul", "istanbul", "straße",
    "strasse", "οδος", "οδοσ", "σας", "ς", "🙂", "👩‍💻", "café", "cafe\u0301", "e\u0301", "ǆ", "ﬃ", "k", "kelvin",
    "ⅻ", "#", "[[", "]]", "|", "release 2.0", "a", "tie", "same/", "a.b/", "dle", "eedl", "#needle-work", "#2026",
    "needle needle", "nothing matches this", "zzq"};

class SearchVaultMaker {
public:
    explicit SearchVaultMaker(unsigned seed) : random_(seed) {}

    std::string path() {
        static const std::vector<std::string> folders = {"", "", "dir/", "Needle/", "v1.2/", "same/", "a.b/"};
        static const std::vector<std::string> extensions = {".md", ".md", ".md", ".txt", ".MD", ".png", ".html", ".ts"};
        return pick(folders) + pick(kWords.begin(), kWords.begin() + 12) + " " + std::to_string(count_++) + pick(extensions);
    }

    std::string text() {
        std::string out;
        const int words = std::uniform_int_distribution(0, 120)(random_);
        for (int i = 0; i < words; ++i) {
            const int roll = std::uniform_int_distribution(0, 9)(random_);
            out += roll == 0 ? pick(kTags) : roll == 1 ? "`" + pick(kTags) + "`" : pick(kWords);
            out += ' ';
        }
        return out;
    }

    std::mt19937& random() { return random_; }
    const std::string& pick(const std::vector<std::string>& items) { return pick(items.begin(), items.end()); }

private:
    const std::string& pick(std::vector<std::string>::const_iterator begin, std::vector<std::string>::const_iterator end) {
        return begin[std::uniform_int_distribution<std::ptrdiff_t>(0, end - begin - 1)(random_)];
    }
    std::mt19937 random_;
    int count_ = 0;
};

std::vector<std::string> make_vault(const std::filesystem::path& root, SearchVaultMaker& maker, int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back(maker.path());
        std::filesystem::create_directories((root / paths.back()).parent_path());
        write_text(root / paths.back(), maker.text());
    }
    write_text(root / "dir/needle broken.md", std::string("needle \xff\xfe not UTF-8"));  // named, but never read
    write_text(root / ".gitignore", "v1.2/\n");
    ::mkfifo((root / "needle pipe.md").c_str(), 0644);
    std::filesystem::create_symlink("/etc/hostname", root / "needle outside.md");
    return paths;
}

std::string shown(const SearchAnswer& answer) { return search_answer_json(answer).text; }

// Every query at a few limits, by the index and by a scan; the first difference, or nothing.
std::optional<std::string> difference(VaultIndex& index, const VaultState& state) {
    for (const auto& query : kQueries) {
        const std::string q = js_lower(query);
        for (const std::size_t limit : {1u, 3u, 25u, 100000u}) {
            const auto indexed = index.search(q, limit);
            if (index.last_source() != VaultIndex::Source::Index) return "answered by a scan: " + q;
            const auto scanned = search_notes(state, q, limit);
            if (!indexed || !scanned) return "a failure for " + q;
            if (shown(*indexed) != shown(*scanned)) {
                return q + " at " + std::to_string(limit) + "\n index " + shown(*indexed) + "\n scan  " + shown(*scanned);
            }
        }
    }
    return std::nullopt;
}

TEST(IndexSearch, AnswersAsTheScanOverGeneratedVaults) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        TempDir dir;
        SearchVaultMaker maker(seed);
        make_vault(dir.path(), maker, 150);
        VaultState state{dir.path()};
        VaultIndex index(state, {});
        ASSERT_TRUE(index.wait_current(60s)) << seed;
        const auto differs = difference(index, state);
        EXPECT_FALSE(differs) << "seed " << seed << ": " << *differs;
        // The empty query lists the first files whatever their kind, as the scan does.
        const auto first = index.search("", 5);
        const auto scanned = search_notes(state, "", 5);
        ASSERT_TRUE(first && scanned);
        EXPECT_EQ(shown(*first), shown(*scanned));
    }
}

TEST(IndexSearch, ReadsOnlyTheFilesThatMayHoldTheQuery) {
    TempDir dir;
    for (int i = 0; i < 300; ++i) write_text(dir / ("n" + std::to_string(i) + ".md"), "plain words of a plain note, #tag");
    write_text(dir / "n7.md", "here is the Quokka, #quokkas too");
    write_text(dir / "quokka.md", "named for it only");
    VaultState state{dir.path()};
    TempDir data;
    const VaultIndex::Options options{.data_dir = data.path(), .threads = 0, .settle = 0ns};
    for (const bool warm : {false, true}) {
        VaultIndex index(state, options);  // the second one starts from the database
        ASSERT_TRUE(index.wait_current(60s));
        const auto found = index.search("quokka", 25);
        ASSERT_TRUE(found);
        ASSERT_EQ(index.last_source(), VaultIndex::Source::Index);
        EXPECT_EQ(shown(*found), shown(*search_notes(state, "quokka", 25))) << warm;
        // In list order, each with its score: the page ranks them.
        std::map<std::string, int> scores;
        for (const auto& hit : found->hits) scores[hit.path] = hit.score;
        EXPECT_EQ(scores, (std::map<std::string, int>{{"n7.md", 25 + 30}, {"quokka.md", 40}})) << warm;
        EXPECT_LE(found->files_read, 10u) << warm;  // of 301: the match and a few the sketch could not rule out
        // A query too short for a run reads every text.
        EXPECT_EQ(index.search("ok", 25)->files_read, 301u);
    }
}

// The search command through the index, and the core's own writes in its next answer.
TEST(IndexSearch, TheSearchCommandAnswersFromTheIndex) {
    TempDir dir;
    write_text(dir / "a.md", "a plain note");
    write_text(dir / "b.md", "the word wombat");
    VaultState state{dir.path()};
    VaultIndex index(state, {});
    CommandContext context{state, {}};
    context.index = &index;
    ASSERT_TRUE(index.wait_current(60s));
    const auto found = [&](const std::string& query) {
        const auto answer = command_table().dispatch(context, "search_notes", Json{{"query", query}, {"limit", 25}, {"channel", ""}});
        EXPECT_TRUE(answer);
        EXPECT_EQ(index.last_source(), VaultIndex::Source::Index);
        std::vector<std::string> paths;
        if (answer) {
            const Json parsed = Json::parse(answer->text);
            for (const auto& hit : parsed.at("hits")) paths.push_back(hit.at("path").get<std::string>());
        }
        return paths;
    };
    EXPECT_EQ(found("wombat"), std::vector<std::string>{"b.md"});
    ASSERT_TRUE(command_table().dispatch(context, "write_file", Json{{"path", "a.md"}, {"content", "now a Wombat too"}}));
    ASSERT_TRUE(command_table().dispatch(context, "write_file", Json{{"path", "b.md"}, {"content", "gone"}}));
    EXPECT_EQ(found("wombat"), std::vector<std::string>{"a.md"});
    ASSERT_TRUE(command_table().dispatch(context, "write_file", Json{{"path", "new/c.md"}, {"content", "#wombats"}}));
    EXPECT_EQ(found("#wombat"), std::vector<std::string>{"new/c.md"});
}

// A query most notes hold: the ties past the bound come without snippets, and
// snippets_for makes exactly the ones a search would have.
TEST(IndexSearch, ManyTiesComeWithoutSnippetsThatAreMadeWhenAsked) {
    TempDir dir;
    std::vector<std::string> tied;
    for (int i = 0; i < 150; ++i) {
        tied.push_back("n" + std::to_string(i) + ".md");
        write_text(dir / tied.back(), std::string(i % 7 * 20, 'x') + " the Common\tword\n  and " + std::to_string(i));
    }
    write_text(dir / "common.md", "named and holding common #common");  // 80 + 25 + 30, above every tie
    write_text(dir / "few.md", "uncommon");
    VaultState state{dir.path()};
    VaultIndex index(state, {});
    ASSERT_TRUE(index.wait_current(60s));
    for (const bool through_index : {false, true}) {
        const auto found = through_index ? index.search("common", 25) : search_notes(state, "common", 25);
        ASSERT_TRUE(found);
        ASSERT_EQ(found->hits.size(), 152u) << through_index;
        std::vector<std::string> left;
        for (const auto& hit : found->hits) {
            if (hit.path == "common.md") {
                EXPECT_FALSE(hit.snippet_left);
                EXPECT_EQ(hit.snippet, u"named and holding common #common");
            } else {
                EXPECT_EQ(hit.score, 25) << hit.path;
                EXPECT_TRUE(hit.snippet_left) << hit.path;
                left.push_back(hit.path);
            }
        }
        const auto made = snippets_for(state, "common", left);
        ASSERT_TRUE(made);
        std::string lowered;
        for (std::size_t i = 0; i < left.size(); ++i) {
            EXPECT_EQ((*made)[i], score_note(left[i], testing::read_text(dir / left[i]), "common", lowered).snippet) << left[i];
        }
    }
    // They travel as paths with their one score; the hit above them as it is.
    const auto json = Json::parse(search_answer_json(*index.search("common", 25)).text);
    EXPECT_EQ(json.at("hits").size(), 1u);
    EXPECT_EQ(json.at("ties").at("score"), 25);
    EXPECT_EQ(json.at("ties").at("paths").size(), 151u);
    // Few ties: every one has its snippet.
    const auto few = index.search("common", 200);
    ASSERT_TRUE(few);
    for (const auto& hit : few->hits) EXPECT_FALSE(hit.snippet_left) << hit.path;
    // A path that is not there, or leads out of the vault, has no snippet.
    std::filesystem::create_symlink("/etc/hostname", dir / "out.md");
    const auto odd = snippets_for(state, "common", {"missing.md", "out.md", "../x.md", "few.md"});
    ASSERT_TRUE(odd);
    EXPECT_EQ(*odd, (std::vector<std::u16string>{u"", u"", u"", u"uncommon"}));
}

// Changes by another program, heard only through the watcher as the host hears them.
TEST(IndexSearch, StaysEqualToTheScanThroughOutsideChanges) {
    TempDir dir;
    SearchVaultMaker maker(21);
    auto known = make_vault(dir.path(), maker, 120);
    VaultState state{dir.path()};
    VaultIndex index(state, {});
    VaultWatcher watcher(state, [&](const ChangeReport& report) { testing::tell(index, report.seen); },
                         VaultWatcher::Timing{.throttle = 50ms, .retarget = 100ms, .unwatched_poll = 100ms});
    ASSERT_TRUE(index.wait_current(60s));
    auto& random = maker.random();
    for (int round = 0; round < 3; ++round) {
        for (int step = 0; step < 150; ++step) {
            const auto root = dir.path();
            const std::string some = maker.pick(known);
            switch (std::uniform_int_distribution(0, 7)(random)) {
                case 0: {  // a new note
                    known.push_back(maker.path());
                    std::filesystem::create_directories((root / known.back()).parent_path());
                    write_text(root / known.back(), maker.text());
                    break;
                }
                case 1:
                    std::filesystem::remove(root / some);
                    break;
                case 2: {  // a move
                    std::error_code error;
                    known.push_back(maker.path());
                    std::filesystem::create_directories((root / known.back()).parent_path(), error);
                    std::filesystem::rename(root / some, root / known.back(), error);
                    break;
                }
                case 3:  // a note that stops being UTF-8
                    if (std::filesystem::is_regular_file(root / some)) std::ofstream(root / some, std::ios::app) << "\xc3";
                    break;
                default:  // rewritten, or written in place at the same size
                    if (!std::filesystem::is_regular_file(root / some)) break;
                    if (step % 2) write_text(root / some, maker.text());
                    else std::ofstream(root / some, std::ios::in | std::ios::out) << "Needle #idea";
                    break;
            }
        }
        const auto differs = testing::difference_once_settled(index, [&] { return difference(index, state); });
        EXPECT_FALSE(differs) << "after round " << round << ": " << *differs;
    }
}

TEST(GramSketch, NeverTurnsAMatchAwayAndRulesOutMostOthers) {
    std::mt19937 random(5);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz .#\xc3\xa9";
    std::size_t absent = 0;
    std::size_t ruled_out = 0;
    for (int round = 0; round < 300; ++round) {
        std::string text(std::uniform_int_distribution<std::size_t>(0, 4000)(random), ' ');
        for (char& c : text) c = letters[random() % 12];  // a small alphabet: few distinct runs
        if (round % 3 == 0) {
            for (char& c : text) c = letters[random() % letters.size()];
        }
        const std::string sketch = gram_sketch(text);
        ASSERT_FALSE(sketch.empty());
        for (int probe = 0; probe < 40; ++probe) {
            const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 9)(random);
            if (!text.empty() && size <= text.size()) {
                const std::string part = text.substr(random() % (text.size() - size + 1), size);
                ASSERT_TRUE(sketch_may_hold(sketch, part)) << "round " << round << " [" << part << "]";
            }
            std::string other(6, ' ');
            for (char& c : other) c = letters[12 + random() % (letters.size() - 12)];
            if (text.find(other) == std::string::npos) {
                ++absent;
                if (!sketch_may_hold(sketch, other)) ++ruled_out;
            }
        }
    }
    ASSERT_GT(absent, 1000u);
    EXPECT_GT(ruled_out * 10, absent * 9) << ruled_out << " of " << absent;  // at least nine in ten ruled out
    EXPECT_TRUE(sketch_may_hold("", "anything at all"));  // no sketch proves nothing
}

}  // namespace
}  // namespace quorvane
