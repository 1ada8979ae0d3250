#pragma once
// A folder moved to another file system, where rename cannot take it: copied
// and then removed, through folder descriptors at every level. Every folder
// is opened inside the one before it without following links, and checked to
// be the item that was looked at, so a folder swapped for a link on the way
// is never followed: the move stops, and nothing outside is read or changed.
// The destination is made and written relative to its own descriptors; the
// copy is synced before the source is touched, and only the items the copy
// read are removed.
#include <sys/stat.h>

#include <functional>
#include <string>

#include "base/result.hpp"

namespace quorvane {

struct TreeMoveSteps {
    // The rename was refused for the other drive: the copy is about to
    // start and nothing is made yet. A failure stops the move there.
    std::function<Status()> starting;
    // The destination folder is made (its status given), before anything is
    // copied into it. A failure stops the move and removes that folder.
    std::function<Status(const struct stat& made)> started;
    // The whole copy is on disk and synced; the source has not been touched.
    // A failure stops the move there: the copy is removed, the source stays.
    std::function<Status()> copied;
};

// Moves the folder `from_name` in `from_parent` to `to_name` in `to_parent`
// (which must not exist). `expected` is the source's status as it was looked
// at (links not followed): a different item at that name fails the move.
// A move that fails before the source is touched leaves the source as it was
// and removes whatever of the copy it made.
Status move_tree_across(int from_parent, const std::string& from_name, int to_parent, const std::string& to_name,
                        const struct stat& expected, const TreeMoveSteps& steps = {});

// Removes the folder `name` in `parent` and everything in it, by descriptor;
// a link is removed itself, never followed. A folder that is another mount
// is not entered.
Status remove_tree_at(int parent, const std::string& name);

}  // namespace quorvane
