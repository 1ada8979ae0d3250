#include "vault/reveal.hpp"

#include <gio/gio.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>

#include "vault/file_ops.hpp"
#include "vault/paths.hpp"
#include "vault/vault_dir.hpp"

namespace quorvane {

namespace {

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";

template <class T>
struct GObjectDeleter {
    void operator()(T* object) const { g_object_unref(object); }
};

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};

// True when a file manager owns, or can be started for, the reveal interface.
bool file_manager_available(GDBusConnection* bus) {
    for (const char* method : {"NameHasOwner", "ListActivatableNames"}) {
        const bool has_owner_query = std::string(method) == "NameHasOwner";
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
            has_owner_query ? g_variant_new("(s)", kFileManagerName) : nullptr, nullptr,
            G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
        if (!reply) continue;
        bool found = false;
        if (has_owner_query) {
            gboolean owned = FALSE;
            g_variant_get(reply, "(b)", &owned);
            found = owned;
        } else {
            GVariantIter* names = nullptr;
            g_variant_get(reply, "(as)", &names);
            const gchar* name = nullptr;
            while (g_variant_iter_loop(names, "&s", &name)) {
                if (std::string(name) == kFileManagerName) found = true;
            }
            g_variant_iter_free(names);
        }
        g_variant_unref(reply);
        if (found) return true;
    }
    return false;
}

bool reveal_over_dbus(const fs::path& target) {
    std::unique_ptr<GDBusConnection, GObjectDeleter<GDBusConnection>> bus(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus || !file_manager_available(bus.get())) return false;
    std::unique_ptr<GFile, GObjectDeleter<GFile>> file(g_file_new_for_path(target.c_str()));
    std::unique_ptr<char, decltype(&g_free)> uri(g_file_get_uri(file.get()), &g_free);
    const char* uris[] = {uri.get(), nullptr};
    // Sent without waiting for the answer: the file manager may take its time.
    g_dbus_connection_call(bus.get(), kFileManagerName, "/org/freedesktop/FileManager1",
                           kFileManagerName, "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
    return true;
}

// The id our desktop entry is installed under (data/, named by the app id).
constexpr std::string_view kOwnDesktopId = "com.quorvane.app";

enum class FolderApp { None, Ourselves, Other };

// Who the desktop opens folders with. Handing a folder to ourselves would
// only open it as a workspace: nothing the user asked for would show.
FolderApp folder_app() {
    std::unique_ptr<GAppInfo, GObjectDeleter<GAppInfo>> info(g_app_info_get_default_for_type("inode/directory", FALSE));
    if (!info) return FolderApp::None;
    const char* id = g_app_info_get_id(info.get());
    if (id && std::string_view(id).starts_with(kOwnDesktopId)) return FolderApp::Ourselves;
    // An entry under another name (a build run from its folder) that starts this very program.
    if (const char* program = g_app_info_get_executable(info.get())) {
        std::unique_ptr<char, decltype(&g_free)> found(g_find_program_in_path(program), &g_free);
        std::error_code error;
        if (found && fs::equivalent(found.get(), "/proc/self/exe", error)) return FolderApp::Ourselves;
    }
    return FolderApp::Other;
}

// Opens the containing folder with the desktop's launcher. The path travels
// as one argv entry: no shell ever sees it.
Status open_parent_folder(const fs::path& target) {
    switch (folder_app()) {
        case FolderApp::None: return fail(kNoFolderApp);
        case FolderApp::Ourselves: return fail(kFoldersOpenInQuorvane);
        case FolderApp::Other: break;
    }
    const std::string folder = target.parent_path().string();
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(folder.c_str()), nullptr};
    GError* raw_error = nullptr;
    const gboolean started = g_spawn_async(
        nullptr, argv, nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                 G_SPAWN_STDERR_TO_DEV_NULL),
        nullptr, nullptr, nullptr, &raw_error);
    std::unique_ptr<GError, GErrorDeleter> error(raw_error);
    if (started) return {};
    // The system's own text ("No such file or directory") would name the
    // launcher, not the user's file: say what actually failed.
    return fail(kNoFileManager);
}

}  // namespace

Status reveal_path(const VaultState& state, std::string_view path) {
    auto root = state.root_of();
    if (!root) return fail(root.error());
    auto dir = VaultDir::open(*root);
    if (!dir) return fail(dir.error());
    // The item itself, where it really is: a link is shown as the link.
    auto place = dir->entry(path);
    if (!place) {
        return fail(place.error().kind == ErrorKind::Escapes ? place.error() : Error{ErrorKind::NotFound, kPathNotFound});
    }
    struct stat st {};
    if (!place->is_root() && ::fstatat(place->folder.get(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(ErrorKind::NotFound, kPathNotFound);
    }
    const fs::path target = place->is_root() ? dir->real_root() : dir->real_root() / place->real_rel;
    if (reveal_over_dbus(target)) return {};
    return open_parent_folder(target);
}

}  // namespace quorvane
