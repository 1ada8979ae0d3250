/*
 * Reads, writes and fits the saved window state. Loading passes the file's text to the parser,
 * which starts from the defaults and replaces only the fields that hold usable values; saving
 * turns the record into JSON and replaces the file. Fitting is a separate step the caller makes
 * with the current work areas, since a record that parses well may still lie on a screen that is
 * gone. Nothing is kept between calls.
 */
#include "run/window_record.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>

#include "base/json_read.hpp"

namespace quorvane {

namespace {

// Beyond any screen: a larger number is a damaged file, not a window.
constexpr long long kLargest = 1'000'000;
// A window showing less than this of itself on every work area counts as off screen.
constexpr int kMinVisible = 48;

// Accepts JSON integers only: 800.0 or "800" counts as absent. The range is checked before the
// cast, so the bounds passed in must themselves fit an int.
std::optional<int> whole_number(const Json& object, const char* key, long long low, long long high) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return std::nullopt;
    const long long value = found->get<long long>();
    if (value < low || value > high) return std::nullopt;
    return static_cast<int>(value);
}

// How much of the window lies on `area`, as an area in pixels; 0 when too little shows.
long long visible_on(const WindowRect& area, WindowPoint at, WindowSize size) {
    const long long left = std::max<long long>(area.x, at.x);
    // Added as long long, since a position plus a size could overflow an int.
    const long long right = std::min<long long>(static_cast<long long>(area.x) + area.width,
                                                static_cast<long long>(at.x) + size.width);
    const long long top = std::max<long long>(area.y, at.y);
    const long long bottom = std::min<long long>(static_cast<long long>(area.y) + area.height,
                                                 static_cast<long long>(at.y) + size.height);
    const long long width = right - left, height = bottom - top;
    // A window smaller than 48 pixels need only show its whole side. This test must come before
    // the product: a window off to one corner has a negative width and height, whose product would
    // be positive.
    if (width < std::min(kMinVisible, size.width) || height < std::min(kMinVisible, size.height)) return 0;
    return width * height;
}

}  // namespace

WindowRecord read_window_record(std::string_view text, const WindowRecord& defaults) {
    const auto json = read_json(text);
    if (!json || !json->is_object()) return defaults;
    WindowRecord record = defaults;
    // Each side falls back alone: {"width": 0, "height": 700} keeps the default width and takes
    // 700.
    if (auto width = whole_number(*json, "width", 1, kLargest)) record.size.width = *width;
    if (auto height = whole_number(*json, "height", 1, kLargest)) record.size.height = *height;
    const auto x = whole_number(*json, "x", -kLargest, kLargest);
    const auto y = whole_number(*json, "y", -kLargest, kLargest);
    // Half a position is no position.
    if (x && y) record.position = WindowPoint{*x, *y};
    if (const auto maximized = json->find("maximized"); maximized != json->end() && maximized->is_boolean()) {
        record.maximized = maximized->get<bool>();
    }
    return record;
}

std::string window_record_json(const WindowRecord& record) {
    Json json{{"width", record.size.width}, {"height", record.size.height}};
    // Without a position the keys are left out, and reading the text back then yields the position
    // of the defaults.
    if (record.position) {
        json["x"] = record.position->x;
        json["y"] = record.position->y;
    }
    json["maximized"] = record.maximized;
    return dump_json(json) + "\n";
}

WindowRecord fit_window_record(WindowRecord record, const std::vector<WindowRect>& work_areas, std::size_t primary,
                               WindowSize minimum) {
    const WindowRect* area = nullptr;
    if (record.position) {
        // The area showing most of the window wins, the first one on a tie. With two 1920x1080
        // areas side by side, an 800x600 window at x 1900 shows 20 pixels on the first, which
        // counts as 0, and 780x600 on the second. The second is chosen and x is later clamped to
        // 1920.
        long long best = 0;
        for (const auto& candidate : work_areas) {
            const long long visible = visible_on(candidate, *record.position, record.size);
            if (visible > best) best = visible, area = &candidate;
        }
        if (!area) record.position.reset();
    }
    // Without a usable position the area serves only to limit the size. A primary index out of
    // range falls back to the first area.
    if (!area && !work_areas.empty()) area = &work_areas[primary < work_areas.size() ? primary : 0];
    if (area && area->width > 0 && area->height > 0) {
        // The size must shrink before the position is clamped: std::clamp needs its upper bound
        // not below the lower, which holds only once the window is no larger than the area.
        record.size.width = std::min(record.size.width, area->width);
        record.size.height = std::min(record.size.height, area->height);
        if (record.position) {
            record.position->x = std::clamp(record.position->x, area->x, area->x + area->width - record.size.width);
            record.position->y = std::clamp(record.position->y, area->y, area->y + area->height - record.size.height);
        }
    }
    // The minimum comes last and wins over the area: with an area 800 wide and a minimum of 900
    // the window is 900 wide and reaches past the right edge.
    record.size.width = std::max(record.size.width, minimum.width);
    record.size.height = std::max(record.size.height, minimum.height);
    return record;
}

std::string window_record_path() {
    return std::string(g_get_user_config_dir()) + "/quorvane/window.json";
}

WindowRecord load_window_record(const std::string& path, const WindowRecord& defaults) {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return defaults;
    const std::unique_ptr<gchar, decltype(&g_free)> owned(contents, g_free);
    return read_window_record(std::string_view(contents, length), defaults);
}

Status save_window_record(const std::string& path, const WindowRecord& record) {
    std::unique_ptr<gchar, decltype(&g_free)> folder(g_path_get_dirname(path.c_str()), g_free);
    // The folder must exist before the write, as the temporary file is created in it. An existing
    // folder counts as success and keeps its mode.
    if (g_mkdir_with_parents(folder.get(), 0700) != 0) return fail(last_system_error());
    const std::string text = window_record_json(record);
    GError* error = nullptr;
    // CONSISTENT: a temporary file beside it, renamed over it once written.
    if (!g_file_set_contents_full(path.c_str(), text.c_str(), static_cast<gssize>(text.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error)) {
        // The message is copied out before the error that owns it is freed.
        std::string message = error ? error->message : "The window record could not be written";
        if (error) g_error_free(error);
        return fail(std::move(message));
    }
    return {};
}

}  // namespace quorvane
