#pragma once
// Our temporary files: a save writes the new text beside the note and puts it
// in the note's place. Where the file system allows, the file has no name
// while it is written, so a writer killed mid-save leaves nothing; where it
// does not, the file has one name no user would choose. These functions make
// that name, tell it apart and remove the ones whose writer is gone. No other
// name is ever removed: a user's own ".budget.2024deadbeef.tmp" is theirs.
#include <string>
#include <string_view>

namespace quorvane {

// ".quorvane-tmp-<pid>-<16 hex digits>"
std::string temp_name();

// Whether `name` in the folder `folder` (a descriptor) is a regular file of
// ours whose writer is gone: its process no longer runs, or it is older than
// a day (a process number is used again in time). The names the last build
// made (".<name>.qv<pid>-<8 hex>.tmp") count as ours too, by the same rule.
bool is_stale_temp(int folder, std::string_view name);

// Removes the stale temporary files in `folder`; answers how many went.
int remove_stale_temps(int folder);

// As remove_stale_temps, once per folder (by its real path) in this process:
// a save in a folder sweeps it the first time only.
void remove_stale_temps_once(int folder, const std::string& real_path);

}  // namespace quorvane
