#pragma once
// Our hidden temporary files: a save writes the new text beside the note and
// renames it over the note. A writer killed mid-save leaves one behind; these
// functions name them so their writer can be told apart, and remove the ones
// whose writer is gone.
#include <string>
#include <string_view>

namespace quorvane {

// ".<name>.qv<pid>-<8 hex digits>.tmp"
std::string temp_name_for(std::string_view name);

// Whether `name` in the folder `folder` (a descriptor) is a temporary file of
// ours whose writer is gone: its process no longer runs, or it is older than a
// day (a process number is used again in time). Older builds named them
// ".<name>.<12 hex digits>.tmp" without a process: those count after an hour.
bool is_stale_temp(int folder, std::string_view name);

// Removes the stale temporary files in `folder`; answers how many went.
int remove_stale_temps(int folder);

// As remove_stale_temps, once per folder (by its real path) in this process:
// a save in a folder sweeps it the first time only.
void remove_stale_temps_once(int folder, const std::string& real_path);

}  // namespace quorvane
