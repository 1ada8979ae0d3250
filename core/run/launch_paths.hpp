#pragma once
// Paths the desktop hands the application ("quorvane PATH", a file manager's
// "Open with"): the one-instance key that lets a later launch find the
// running one, and the queue the page takes the paths from.
#include <cstdint>
#include <mutex>
#include <set>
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

// NotLocal: an address with no path on this computer (https://, sftp://
// without a mount), queued as the address itself so the page can say so.
enum class OpenedKind { Folder, File, Missing, Unreadable, NotLocal };

// What is at `path` now. Only regular files count as files: a pipe or a
// device would hang or flood a read. Anything not absolute is an address.
OpenedKind opened_kind(const std::string& path);
const char* opened_kind_name(OpenedKind kind);

// Absolute paths (or addresses with no local path) waiting for the page, in
// arrival order. Filled on the main loop, emptied by a command on a worker.
// Every path once taken stays handed over: the page may read that file,
// though it lies in no vault, and no other.
class OpenedPaths {
public:
    void push(std::string absolute_path);
    std::vector<std::string> take();
    bool was_handed_over(const std::string& path) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
    std::set<std::string> handed_over_;
};

// take_opened_paths: [{"path", "kind"}] for every path waiting, oldest
// first; the queue is empty afterwards. Kinds are looked at now, not when
// the path came.
CommandResult cmd_take_opened_paths(CommandContext& context, const Json& args);

inline constexpr const char* kNotHandedOver = "Only a file given to Quorvane from outside can be read outside the vault";

// read_opened_file {path}: the text of a file the desktop handed over
// (take_opened_paths answered it), read by the vault's rules: a plain file,
// UTF-8, not too large. Any other path outside the vault is refused.
CommandResult cmd_read_opened_file(CommandContext& context, const Json& args);

}  // namespace quorvane
