// quorvane: the desktop application. One instance per data folder: a later
// "quorvane PATH" hands its paths to the running one and leaves.
#include <gtk/gtk.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "run/desktop_host.hpp"
#include "run/gobject_ptr.hpp"
#include "run/launch_paths.hpp"
#include "run/version.hpp"
#include "base/json.hpp"
#include "watcher/vault_watcher.hpp"

namespace {

constexpr const char* kUsage =
    "Usage: quorvane [--automation] [PATH|URI...]\n\n"
    "Quorvane, a notes vault that speaks in real file types.\n"
    "  PATH, URI     a folder or note to open; a running Quorvane opens it\n"
    "  --automation  allow WebKitWebDriver to drive the window (for tests)\n"
    "  --version     print the version\n";

struct Launch {
    quorvane::HostOptions options;
    std::vector<std::string> args;  // paths or URIs, as given
};

// Options after "--" are paths; anything else starting with "-" is refused.
std::optional<Launch> read_arguments(int argc, char** argv) {
    Launch launch;
    bool paths_only = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!paths_only && arg[0] == '-' && arg[1] != '\0') {
            if (std::strcmp(arg, "--") == 0) paths_only = true;
            else if (std::strcmp(arg, "--automation") == 0) launch.options.automation = true;
            else {
                std::fprintf(stderr, "quorvane: unknown option %s\n\n%s", arg, kUsage);
                return std::nullopt;
            }
            continue;
        }
        launch.args.emplace_back(arg);
    }
    return launch;
}

using FileList = std::vector<quorvane::GObjectPtr<GFile>>;

// Relative paths against this process's folder, URIs as they are.
FileList files_for(const std::vector<std::string>& args) {
    FileList files;
    for (const auto& arg : args) files.emplace_back(g_file_new_for_commandline_arg(arg.c_str()));
    return files;
}

// Local files as absolute paths; an address with no path on this computer
// (https://, another machine's file) as the address itself, which the page
// refuses in words rather than dropping it unseen.
std::vector<std::string> opened_paths(GFile** files, gint count) {
    std::vector<std::string> paths;
    for (gint i = 0; i < count; ++i) {
        if (quorvane::GCharPtr path{g_file_get_path(files[i])}) {
            paths.emplace_back(path.get());
        } else if (quorvane::GCharPtr uri{g_file_get_uri(files[i])}) {
            std::fprintf(stderr, "quorvane: cannot open %s: only files and folders on this computer can be opened\n", uri.get());
            paths.emplace_back(uri.get());
        }
    }
    return paths;
}

// Asks the running instance to open `files`, or only to come to the front.
// GApplication's own launch does the asking, sends it before returning and
// leaves the bus cleanly; as addresses, no file can pass for an option.
int hand_over(GApplication* app, char* program, const FileList& files) {
    std::vector<quorvane::GCharPtr> uris;
    std::vector<char*> args{program};
    for (const auto& file : files) {
        uris.emplace_back(g_file_get_uri(file.get()));
        args.push_back(uris.back().get());
    }
    const int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    return g_application_run(app, count, args.data());
}

quorvane::GObjectPtr<GtkApplication> registered_application(const Launch& launch) {
    // Automation sessions are one window each, started side by side by the tests; a test of the
    // hand-over itself asks for the usual single instance with QUORVANE_AUTOMATION_UNIQUE=1.
    const char* unique_wanted = std::getenv("QUORVANE_AUTOMATION_UNIQUE");
    const bool non_unique = launch.options.automation && !(unique_wanted && std::strcmp(unique_wanted, "1") == 0);
    const GApplicationFlags flags =
        static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN | (non_unique ? G_APPLICATION_NON_UNIQUE : 0));
    const std::string id = quorvane::application_id_for(quorvane::kAppId, quorvane::resolved_data_dir());
    quorvane::GObjectPtr<GtkApplication> app(gtk_application_new(id.c_str(), flags));
    GError* error = nullptr;
    // Without a session bus GLib registers a lone instance; a bus that refuses us is worked around the same way.
    if (g_application_register(G_APPLICATION(app.get()), nullptr, &error)) return app;
    std::fprintf(stderr, "quorvane: starting without the single-instance check: %s\n", error->message);
    g_error_free(error);
    app.reset(gtk_application_new(id.c_str(), static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE)));
    g_application_register(G_APPLICATION(app.get()), nullptr, nullptr);
    return app;
}

}  // namespace

int main(int argc, char** argv) {
    // The allocator gives memory back once this much lies free at the end of
    // one of its arenas. Left to itself it raises the mark after every large
    // block it frees (a search's answer, the index's first pass), up to tens of
    // megabytes, and then keeps the free ends of its reading threads' arenas
    // for good: at 100,000 notes over 100 MB after a few searches.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    // Before anything that could reach a display or the session bus.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", quorvane::kVersion);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("%s", kUsage);
            return 0;
        }
    }
    // GTK's own options (--display and the like) leave argv here; no display is opened yet.
    gtk_parse_args(&argc, &argv);
    const auto launch = read_arguments(argc, argv);
    if (!launch) return 2;
    g_set_prgname(quorvane::kAppId);  // the window class, whatever the bus name
    g_set_application_name(quorvane::kProductName);

    auto app = registered_application(*launch);
    GApplication* application = G_APPLICATION(app.get());
    FileList files = files_for(launch->args);
    if (g_application_get_is_remote(application)) return hand_over(application, argv[0], files);

    // The primary instance: registering ran the startup, so GTK is initialised.
    quorvane::VaultState state;  // the default vault, created when missing
    quorvane::DesktopHost host(app.get(), state, launch->options);
    {
        std::vector<GFile*> raw;
        for (auto& file : files) raw.push_back(file.get());
        host.open(opened_paths(raw.data(), static_cast<gint>(raw.size())));
    }
    g_signal_connect(application, "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                         static_cast<quorvane::DesktopHost*>(data)->present();
                     }),
                     &host);
    g_signal_connect(application, "open", G_CALLBACK(+[](GApplication*, GFile** opened, gint count, gchar*, gpointer data) {
                         static_cast<quorvane::DesktopHost*>(data)->open(opened_paths(opened, count));
                     }),
                     &host);
    quorvane::VaultWatcher::Options watch_options;
    // As if the system refused every watch past N, so the limit can be met on purpose in tests.
    if (const char* max = std::getenv("QUORVANE_MAX_WATCHES")) watch_options.max_watches = std::strtoul(max, nullptr, 10);
    // Declared after the host so it stops first: its events go through the host.
    quorvane::VaultWatcher watcher(
        state,
        {.changed =
             [&host](const quorvane::ChangeReport& report) {
                 host.vault_changed_outside(report.seen);
                 host.emit_from_any_thread("vault-changed", quorvane::vault_changed_payload(report.moves));
             },
         .watch_limited =
             [&host](const quorvane::VaultWatcher::WatchLimit& limit) {
                 const quorvane::Json payload{
                     {"limit", limit.watched},
                     {"setting", limit.setting ? quorvane::Json(*limit.setting) : quorvane::Json(nullptr)}};
                 host.emit_from_any_thread("vault-watch-limited", quorvane::dump_json(payload));
             }},
        watch_options);
    // Only the program's name goes on: the paths are queued already, and the launch itself activates.
    int run_argc = 1;
    return g_application_run(application, run_argc, argv);
}
