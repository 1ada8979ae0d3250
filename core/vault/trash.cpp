#include "vault/trash.hpp"

#include <gio/gio.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

#include "vault/file_ops.hpp"
#include "vault/paths.hpp"
#include "vault/vault_dir.hpp"

namespace quorvane {

namespace {

struct FileUnref {
    void operator()(GFile* file) const { g_object_unref(file); }
};

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

bool same_item(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

Error trash_error(const GError& error, const std::string& name) {
    if (error.domain == G_IO_ERROR) {
        switch (error.code) {
            // GIO's answer for a drive with no trash folder and none to be made
            // (a system mount, a read-only top, a drive without a trash).
            case G_IO_ERROR_NOT_SUPPORTED: return Error{ErrorKind::NoTrash, no_trash_message(name)};
            case G_IO_ERROR_NOT_FOUND: return Error{ErrorKind::NotFound, kPathNotFound};
            case G_IO_ERROR_PERMISSION_DENIED:
            case G_IO_ERROR_READ_ONLY:
                return Error{ErrorKind::Permission, "“" + name + "” cannot be moved to the trash: " + error.message};
            default: break;
        }
    }
    return Error{ErrorKind::Other, "“" + name + "” cannot be moved to the trash: " + error.message};
}

}  // namespace

std::string no_trash_message(std::string_view name) {
    return "“" + std::string(name) + "” cannot be moved to the trash: its drive has no trash.";
}

Status trash_path(const VaultState& state, std::string_view path) {
    auto root = state.root_of();
    if (!root) return fail(root.error());
    auto dir = VaultDir::open(*root);
    if (!dir) return fail(dir.error());
    // The folder holding the item is reached by descriptor, links on the way
    // followed only while they stay inside; the item itself is not followed.
    auto place = dir->entry(path);
    if (!place) return fail(place.error());
    if (place->is_root()) return fail(kRootNotDeletable);
    struct stat item {};
    if (::fstatat(place->folder.get(), place->name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(last_system_error());
    }
    // GIO works on a path: its real location, checked to name the very item
    // found above, so a folder on the way swapped for a link meanwhile leads
    // nowhere else.
    const fs::path real = dir->real_root() / place->real_rel;
    const std::string name = path_text(fs::path(place->name));
    struct stat by_path {};
    if (::lstat(real.c_str(), &by_path) != 0 || !same_item(item, by_path)) {
        return fail(ErrorKind::Other, "“" + name + "” changed while it was being moved to the trash; try again.");
    }
    std::unique_ptr<GFile, FileUnref> file(g_file_new_for_path(real.c_str()));
    GError* raw = nullptr;
    if (g_file_trash(file.get(), nullptr, &raw)) return {};
    std::unique_ptr<GError, ErrorFree> error(raw);
    return fail(trash_error(*error, name));
}

}  // namespace quorvane
