#pragma once
// The window as it was left: its size, whether it was maximised and, where
// the window system tells, its position. Kept per machine in
// $XDG_CONFIG_HOME/quorvane/window.json; these are the parts that need no
// window system.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace quorvane {

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

struct WindowPoint {
    int x = 0;
    int y = 0;
    bool operator==(const WindowPoint&) const = default;
};

struct WindowRect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct WindowRecord {
    // The size when not maximised, so unmaximising brings it back.
    WindowSize size;
    std::optional<WindowPoint> position;  // none on Wayland, or when not known
    bool maximized = false;
    bool operator==(const WindowRecord&) const = default;
};

// The record in `text`; what is missing or not a sensible number comes from
// `defaults` (text that is not a JSON object: all of it).
WindowRecord read_window_record(std::string_view text, const WindowRecord& defaults);

std::string window_record_json(const WindowRecord& record);

// Makes the record fit the screens as they are now: a position on no work
// area is dropped; the size shrinks to the work area it lies on (else the
// primary's) and is kept on it; then no side is below `minimum`.
// `work_areas` may be empty (nothing known): only the minimum then applies.
WindowRecord fit_window_record(WindowRecord record, const std::vector<WindowRect>& work_areas,
                               std::size_t primary, WindowSize minimum);

// $XDG_CONFIG_HOME/quorvane/window.json, else ~/.config/quorvane/window.json.
std::string window_record_path();

// The file's record, or `defaults` when it is missing or unreadable.
WindowRecord load_window_record(const std::string& path, const WindowRecord& defaults);

// Writes the whole file anew beside the old one and renames it over it, so
// a reader never sees half a record.
Status save_window_record(const std::string& path, const WindowRecord& record);

}  // namespace quorvane
