// Reading JSON text from outside: the same values nlohmann's reader makes,
// a bounded depth, and errors that describe without quoting.
#include <gtest/gtest.h>

#include "base/json_read.hpp"

namespace quorvane {
namespace {

std::string nested(std::size_t depth, const std::string& open, const std::string& close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += "1";
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
}

TEST(ReadJson, ReadsWhatNlohmannsReaderReads) {
    const std::string texts[] = {
        "null", "true", " false ", "0", "-7", "18446744073709551615", "-9223372036854775808",
        "99999999999999999999999", "1.5e300", R"("caf\u00e9 \ud83d\udd11 \n")", "[]", "{}",
        R"([1,[2,[3,{"a":[4]}]],"x"])",
        R"({"b":1,"a":{"c":[true,null,{"d":"e"}]},"z":[]})",
        R"({"k":1,"j":2,"k":3})",  // a repeated key keeps its place and takes the later value
        nested(kMaxJsonDepth, "[", "]"), nested(kMaxJsonDepth - 1, "{\"a\":", "}"),
    };
    for (const auto& text : texts) {
        const auto read = read_json(text);
        ASSERT_TRUE(read) << text << ": " << read.error().message;
        const Json expected = Json::parse(text);
        EXPECT_EQ(*read, expected) << text;
        EXPECT_EQ(dump_json(*read), dump_json(expected)) << text;  // key order too
    }
}

TEST(ReadJson, RefusesWithADescriptionThatNeverQuotesTheText) {
    struct Case {
        std::string text;
        std::string error;  // the description starts with this
    };
    const std::string too_deep = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    const Case cases[] = {
        {R"({"secret":1e999})", "number out of range at line 1, column 15"},
        {R"({"secret":-1e999})", "number out of range"},
        {"[1,\n 2e400]", "number out of range at line 2, column 6"},
        {nested(kMaxJsonDepth + 1, "[", "]"), too_deep},
        {nested(50'000, "[", "]"), too_deep},
        {nested(50'000, "{\"secret\":", "}"), too_deep},
        {nested(50'000, "[", ""), too_deep},  // never closed
        {R"({"secret":"sk-cut-short)", "parse error at line 1, column 24: syntax error while parsing value - invalid string: missing closing quote"},
        {R"({"secret": sk-unquoted})", "parse error at line 1, column 12: syntax error while parsing value - invalid literal"},
        {"{\"secret\":\"\xff\xfe\"}", "parse error at line 1, column 12: syntax error while parsing value - invalid string: ill-formed UTF-8 byte"},
        {"{\"secret\":\"a\x01\"}", "parse error at line 1, column 13: syntax error while parsing value - invalid string: control character"},
        {R"({"secret":1} {"more":2})", "parse error at line 1, column 14: syntax error while parsing value - unexpected '{'; expected end of input"},
        {"", "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input"},
        {R"({"secret")", "parse error at line 1, column 10: syntax error while parsing object separator - unexpected end of input"},
    };
    for (const auto& c : cases) {
        const auto read = read_json(c.text);
        ASSERT_FALSE(read) << c.text.substr(0, 80);
        EXPECT_TRUE(read.error().message.starts_with(c.error)) << read.error().message;
        EXPECT_EQ(read.error().message.find("secret"), std::string::npos) << read.error().message;
        EXPECT_EQ(read.error().message.find("sk-"), std::string::npos) << read.error().message;
        EXPECT_EQ(read.error().message.find("last read"), std::string::npos) << read.error().message;
    }
}

}  // namespace
}  // namespace quorvane
