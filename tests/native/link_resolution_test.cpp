// Which file a link opens, which links and tags a text holds and where a
// search excerpt is cut, from the tables the page's tests read too; the
// links record of a note with links and tags in code, on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/json_read.hpp"
#include "temp_dir.hpp"
#include "vault/links_record.hpp"
#include "vault/note_search.hpp"
#include "vault/page_text.hpp"
#include "vault/wiki_links.hpp"

namespace quorvane {
namespace {

Json read_table(const std::string& name) {
    std::ifstream in(std::string(QUORVANE_CASES_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto table = read_json(text.str());
    EXPECT_TRUE(table.has_value());
    return table ? *table : Json::object();
}

TEST(LinkResolution, OpensTheFileTheTableNamesInEitherListOrder) {
    const Json table = read_table("link-resolution.json");
    ASSERT_TRUE(table.contains("cases"));
    std::vector<std::string> files = table["files"].get<std::vector<std::string>>();
    for (int round = 0; round < 2; ++round) {
        if (round == 1) std::reverse(files.begin(), files.end());
        const WikiResolver resolver(files);
        for (const auto& row : table["cases"]) {
            const auto text = row[0].get<std::string>();
            const auto links = find_wiki_links(text);
            ASSERT_EQ(links.size(), 1u) << text;
            std::optional<std::uint32_t> from;
            if (!row[1].is_null()) {
                const auto name = row[1].get<std::string>();
                const auto at = std::find(files.begin(), files.end(), name);
                ASSERT_NE(at, files.end()) << "add " << name << " to the table's files";
                from = static_cast<std::uint32_t>(at - files.begin());
            }
            const auto found = resolver.resolve(links[0].target, from);
            const std::string got = found ? files[*found] : "(none)";
            const std::string want = row[2].is_null() ? "(none)" : row[2].get<std::string>();
            EXPECT_EQ(got, want) << text << " from " << row[1].dump();
        }
    }
}

TEST(LinkResolution, ComparesPathsByCodePoint) {
    EXPECT_LT(compare_paths("a/b", "a/c"), 0);
    EXPECT_LT(compare_paths("Z", "a"), 0);
    // U+FF21 before U+1F642 by code point, though not by UTF-16 unit.
    EXPECT_LT(compare_paths("\xEF\xBC\xA1", "\xF0\x9F\x99\x82"), 0);
    EXPECT_EQ(compare_paths("x", "x"), 0);
}

TEST(Prose, LinksAndTagsComeOnlyFromProse) {
    const Json table = read_table("prose.json");
    ASSERT_TRUE(table.contains("cases"));
    for (const auto& row : table["cases"]) {
        const auto text = row[1].get<std::string>();
        std::vector<std::string> links;
        for (const auto& link : find_wiki_links(text)) links.emplace_back(link.target);
        std::vector<std::string> tags;
        for (const auto tag : find_tags(text)) tags.emplace_back(tag);
        EXPECT_EQ(links, row[2].get<std::vector<std::string>>()) << row[0];
        EXPECT_EQ(tags, row[3].get<std::vector<std::string>>()) << row[0];
    }
}

TEST(Prose, TheLinksRecordListsOnlyRealTagsAndLinks) {
    testing::TempDir dir;
    testing::write_text(dir / "Welcome.md",
                        "Use `#tags` and `[[Another note]]` in code spans. [[Note#Files]] ![[pic.png|300]] #real\n"
                        "```\n[[Another note]] #fenced\n```\n");
    testing::write_text(dir / "Note.md", "# Files\n");
    testing::write_text(dir / "pic.png", "png");
    testing::write_text(dir / "Another note.md", "Links back only in code: `[[Welcome]]`\n\n    [[Welcome]]\n");
    const VaultState state{dir.path()};
    const auto record = links_for(state, "Welcome.md");
    ASSERT_TRUE(record) << record.error().message;
    EXPECT_EQ(record->tags, std::vector<std::string>{"real"});
    ASSERT_EQ(record->outgoing.size(), 2u);
    EXPECT_EQ(record->outgoing[0].label, "Note#Files");
    EXPECT_EQ(record->outgoing[0].path, std::optional<std::string>("Note.md"));
    EXPECT_EQ(record->outgoing[1].label, "pic.png");
    EXPECT_EQ(record->outgoing[1].path, std::optional<std::string>("pic.png"));
    EXPECT_TRUE(record->backlinks.empty());
}

TEST(Prose, SearchCountsATagOnlyInProse) {
    std::string lowered;
    const auto in_code = score_note("a.md", "```\n#fenced\n```\n", "#fenced", lowered);
    const auto in_prose = score_note("a.md", "#fenced\n", "#fenced", lowered);
    EXPECT_EQ(in_prose.score - in_code.score, kTagWeight);
}

TEST(Snippets, CutWhereThePageCuts) {
    const Json table = read_table("snippets.json");
    ASSERT_TRUE(table.contains("cases"));
    std::string lowered;
    for (const auto& row : table["cases"]) {
        const auto text = row[1].get<std::string>();
        const auto expected = row[3].get<std::string>();
        const auto hit = score_note("a.md", text, row[2].get<std::string>(), lowered);
        EXPECT_EQ(hit.snippet, utf16_slice(expected, 0, utf16_length(expected))) << row[0].get<std::string>();
    }
}

}  // namespace
}  // namespace quorvane
