#pragma once
// Paths the desktop hands the application ("quorvane PATH", a file manager's
// "Open with"): the one-instance key that lets a later launch find the
// running one, and the queue the page takes the paths from.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "run/command_table.hpp"

namespace quorvane {

// Where this user's data lives: $XDG_DATA_HOME/quorvane, else
// ~/.local/share/quorvane, with symbolic links resolved as far as it exists.
std::string resolved_data_dir();

// The D-Bus application id for one data folder: `base` plus ".d" and eight
// hex digits of a stable hash of the folder, so instances with different
// homes never take each other for the running one.
std::string application_id_for(std::string_view base, std::string_view data_dir);

// The FNV-1a hash of `text`, 32 bits: stable across builds and machines.
std::uint32_t stable_hash(std::string_view text);

enum class OpenedKind { Folder, File, Missing, Unreadable };

// What is at `path` now. Only regular files count as files: a pipe or a
// device would hang or flood a read.
OpenedKind opened_kind(const std::string& path);
const char* opened_kind_name(OpenedKind kind);

// Absolute paths waiting for the page, in arrival order. Filled on the main
// loop, emptied by a command on a worker.
class OpenedPaths {
public:
    void push(std::string absolute_path);
    std::vector<std::string> take();

private:
    std::mutex mutex_;
    std::vector<std::string> paths_;
};

// take_opened_paths: [{"path", "kind"}] for every path waiting, oldest
// first; the queue is empty afterwards. Kinds are looked at now, not when
// the path came.
CommandResult cmd_take_opened_paths(CommandContext& context, const Json& args);

}  // namespace quorvane
