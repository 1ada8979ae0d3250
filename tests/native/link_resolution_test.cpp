// Which file a link opens, from the table the page's tests read too, and in
// either order of the file list: the answer depends on the files alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/json_read.hpp"
#include "vault/wiki_links.hpp"

namespace quorvane {
namespace {

Json read_table() {
    std::ifstream in(std::string(QUORVANE_CASES_DIR) + "/link-resolution.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto table = read_json(text.str());
    EXPECT_TRUE(table.has_value());
    return table ? *table : Json::object();
}

TEST(LinkResolution, OpensTheFileTheTableNamesInEitherListOrder) {
    const Json table = read_table();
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

}  // namespace
}  // namespace quorvane
