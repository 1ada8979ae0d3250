/*
 * Checks how a window's size, position and maximised flag are read from JSON, written back, fitted
 * to the screens and kept on disk. The tests climb in layers: text alone, a round trip through
 * text, the fitting arithmetic, then a real file. Records are compared as the strings describe
 * makes of them, so a failure prints readable values. The tests share only constants, and the one
 * that touches the disk works in its own temporary folder, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/window_record.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

// No input in the reading test uses 1280 or 800, so either number in a result there shows that the
// field fell back.
const WindowRecord kDefaults{{1280, 800}, std::nullopt, false};
const WindowSize kMinimum{800, 560};

// A field missing from this text is a field no test compares, so a new member of WindowRecord has
// to be added here too. A full record gives "1500x900 at 40,-20 maximised"; without a position the
// " at" part is left out, which keeps "no position" distinct from 0,0.
std::string describe(const WindowRecord& record) {
    std::string text = std::to_string(record.size.width) + "x" + std::to_string(record.size.height);
    if (record.position) text += " at " + std::to_string(record.position->x) + "," + std::to_string(record.position->y);
    if (record.maximized) text += " maximised";
    return text;
}

TEST(WindowRecordTest, ReadsWhatIsThereAndTakesTheDefaultsForTheRest) {
    struct Case {
        const char* text;
        WindowRecord expected;
    };
    // While the text is a valid object, fallback goes field by field: a width of 99999999999
    // becomes 1280 but the height of 700 beside it stays. Strings and fractions are not converted,
    // and x and y count only as a pair. Zero or negative sizes are refused, though a negative
    // coordinate is valid. Text that is not exactly one object gives the defaults whole.
    const Case cases[] = {
        {R"({"width":1500,"height":900,"x":40,"y":-20,"maximized":true})", {{1500, 900}, WindowPoint{40, -20}, true}},
        {R"({"width":1500,"height":900})", {{1500, 900}, std::nullopt, false}},
        {R"({"width":1500})", {{1500, 800}, std::nullopt, false}},
        {R"({"maximized":true})", {{1280, 800}, std::nullopt, true}},
        {R"({"x":40,"width":1000,"height":700})", {{1000, 700}, std::nullopt, false}},  // half a position
        {R"({"x":40,"y":"20"})", kDefaults},
        {R"({"width":"1500","height":12.5,"maximized":"yes"})", kDefaults},
        {R"({"width":0,"height":-300})", kDefaults},
        {R"({"width":99999999999,"height":700})", {{1280, 700}, std::nullopt, false}},
        {R"({"width":300,"height":200})", {{300, 200}, std::nullopt, false}},  // raised only when fitted
        {R"({"width":1500,"height":900,"extra":[1,2]})", {{1500, 900}, std::nullopt, false}},
        {"", kDefaults},
        {"{", kDefaults},
        {"null", kDefaults},
        {"[1500, 900]", kDefaults},
        {"\"1500x900\"", kDefaults},
        {"{\"width\":1500,\"height\":900}trailing", kDefaults},
        {"\xff\xfe{}", kDefaults},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(read_window_record(c.text, kDefaults)), describe(c.expected)) << c.text;
    }
}

TEST(WindowRecordTest, ARecordReadsBackAsItWasWritten) {
    // Each size differs from the defaults on both axes, so a lost one would show. The y of 0 must
    // come back as a coordinate, not as a missing position.
    const WindowRecord records[] = {
        {{1500, 900}, WindowPoint{-8, 31}, true},
        {{800, 560}, std::nullopt, false},
        {{3840, 2100}, WindowPoint{1920, 0}, false},
    };
    for (const auto& record : records) {
        EXPECT_EQ(describe(read_window_record(window_record_json(record), kDefaults)), describe(record));
    }
}

TEST(WindowRecordTest, FitsTheRecordToTheScreensAsTheyAreNow) {
    // A wide primary screen with a panel on top, and a smaller one to its right.
    const std::vector<WindowRect> two{{0, 32, 1920, 1048}, {1920, 0, 1024, 768}};
    struct Case {
        const char* what;
        WindowRecord record;
        std::vector<WindowRect> areas;
        // Index into areas, which decides the screen when the record has no usable position.
        std::size_t primary;
        WindowRecord expected;
    };
    // Size is settled before position: 1000x700 at -300,500 keeps its size, then x rises to 0 and
    // y drops to 32 + 1048 - 700 = 380. The minimum is applied after the shrinking, so a 640x480
    // screen still yields 800x560. The sliver case shows only -990 + 1000 = 10 columns.
    const Case cases[] = {
        {"fits as it is", {{1280, 800}, WindowPoint{100, 100}, false}, two, 0, {{1280, 800}, WindowPoint{100, 100}, false}},
        {"too large for its screen: shrunk and kept on it",
         {{3000, 2000}, WindowPoint{10, 40}, true}, two, 0, {{1920, 1048}, WindowPoint{0, 32}, true}},
        {"too large without a position: shrunk to the primary",
         {{3000, 2000}, std::nullopt, false}, two, 1, {{1024, 768}, std::nullopt, false}},
        {"on the second screen: fitted to that one",
         {{1280, 800}, WindowPoint{2000, 100}, false}, two, 0, {{1024, 768}, WindowPoint{1920, 0}, false}},
        {"off every screen: position dropped, size fitted to the primary",
         {{1280, 800}, WindowPoint{5000, 3000}, false}, two, 0, {{1280, 800}, std::nullopt, false}},
        {"a screen since unplugged, left of the others",
         {{2400, 1300}, WindowPoint{-2560, 0}, false}, two, 0, {{1920, 1048}, std::nullopt, false}},
        {"only a sliver showing counts as off screen",
         {{1000, 700}, WindowPoint{-990, 200}, false}, two, 0, {{1000, 700}, std::nullopt, false}},
        {"partly off the edge: pulled back on",
         {{1000, 700}, WindowPoint{-300, 500}, false}, two, 0, {{1000, 700}, WindowPoint{0, 380}, false}},
        {"below the minimum: raised", {{300, 200}, WindowPoint{50, 60}, false}, two, 0, {{800, 560}, WindowPoint{50, 60}, false}},
        {"a screen smaller than the minimum: the minimum wins",
         {{1280, 800}, std::nullopt, false}, {{0, 0, 640, 480}}, 0, {{800, 560}, std::nullopt, false}},
        {"no screens known: only the minimum applies",
         {{300, 5000}, WindowPoint{7000, 7000}, false}, {}, 0, {{800, 5000}, std::nullopt, false}},
        {"a primary index past the list: the first screen",
         {{3000, 2000}, std::nullopt, false}, two, 9, {{1920, 1048}, std::nullopt, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(fit_window_record(c.record, c.areas, c.primary, kMinimum)), describe(c.expected)) << c.what;
    }
}

TEST(WindowRecordTest, TheFileIsReplacedWholeAndAnyDamageMeansTheDefaults) {
    testing::TempDir dir;
    const std::string path = (dir / "config/quorvane/window.json").string();
    EXPECT_EQ(describe(load_window_record(path, kDefaults)), describe(kDefaults));  // nothing there yet

    const WindowRecord first{{1500, 900}, WindowPoint{40, 50}, false};
    // Stops the test on failure, since the reads that follow depend on this file.
    ASSERT_TRUE(save_window_record(path, first));
    EXPECT_EQ(describe(load_window_record(path, kDefaults)), describe(first));
    // Differs from the first record in every field, so anything left over from the earlier save
    // would show.
    const WindowRecord second{{1024, 700}, std::nullopt, true};
    ASSERT_TRUE(save_window_record(path, second));
    EXPECT_EQ(describe(load_window_record(path, kDefaults)), describe(second));
    // Written beside and renamed over: no temporary file stays behind.
    EXPECT_EQ(testing::names_in(dir / "config/quorvane"), std::vector<std::string>{"window.json"});

    // The width is complete here, yet it must not be used: a cut-off file counts as no record at
    // all.
    testing::write_text(path, "{\"width\": 1500, \"hei");
    EXPECT_EQ(describe(load_window_record(path, kDefaults)), describe(kDefaults));

    // A folder where the file should be: unreadable, and not writable either.
    const std::string blocked = (dir / "blocked.json").string();
    std::filesystem::create_directory(blocked);
    EXPECT_EQ(describe(load_window_record(blocked, kDefaults)), describe(kDefaults));
    EXPECT_FALSE(save_window_record(blocked, first));
}

}  // namespace
}  // namespace quorvane
