#include <gtest/gtest.h>

#include "ai/key_mask.hpp"

namespace quorvane {
namespace {

TEST(KeyMask, MasksTheKeyWholeCutShortOrPercentEncoded) {
    const std::string key = "sk-ant-api03-Zq9/x+Y w=";
    struct Case {
        std::string text;
        std::string key;
        std::string masked;
    };
    const Case cases[] = {
        {"Incorrect key sk-ant-api03-Zq9/x+Y w=.", key, "Incorrect key [API key]."},
        {"sk-ant-api03-Zq9/x+Y w= and sk-ant-api03-Zq9/x+Y w=", key, "[API key] and [API key]"},
        // Percent-encoded, in either case, wholly or in part; a space also as '+'.
        {"GET /v1?key=sk-ant-api03-Zq9%2Fx%2BY%20w%3D HTTP", key, "GET /v1?key=[API key] HTTP"},
        {"key=sk-ant-api03-Zq9%2fx%2bY+w%3d&x=1", key, "key=[API key]&x=1"},
        {"%73%6B%2D%61%6E%74%2D%61%70%69%30%33%2D", key, "[API key]"},
        // Cut short: its first 12 bytes or more are enough, fewer are not.
        {"key sk-ant-api03-Zq9... is wrong", key, "key [API key]... is wrong"},
        {"key sk-ant-api03 is wrong", key, "key [API key] is wrong"},
        {"key sk-ant-api0 is wrong", key, "key sk-ant-api0 is wrong"},
        {"key sk-ant-api%30%33 is wrong", key, "key [API key] is wrong"},
        // A key of 8 to 11 bytes must appear whole; shorter keys are left alone.
        {"bad sk-12345 and sk-1234", "sk-12345", "bad [API key] and sk-1234"},
        {"bad sk-1234", "sk-1234", "bad sk-1234"},
        {"", key, ""},
        // A near miss stays as it is; the search goes on right after its start.
        {"sk-sk-ant-api03-Zq9/", key, "sk-[API key]"},
        {"%zzsk-ant-api03-%", key, "%zz[API key]%"},
    };
    for (const auto& c : cases) EXPECT_EQ(mask_key(c.text, c.key), c.masked) << c.text;
}

}  // namespace
}  // namespace quorvane
