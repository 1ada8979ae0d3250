// quorvane: the desktop application.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "run/desktop_host.hpp"
#include "run/version.hpp"
#include "vault/json.hpp"
#include "watcher/vault_watcher.hpp"

int main(int argc, char** argv) {
    quorvane::HostOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", quorvane::kVersion);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("Usage: quorvane [--automation]\n\n"
                        "Quorvane, a notes vault that speaks in real file types.\n"
                        "  --automation  allow WebKitWebDriver to drive the window (for tests)\n"
                        "  --version     print the version\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
    }
    g_set_prgname(quorvane::kAppId);
    g_set_application_name(quorvane::kProductName);
    quorvane::VaultState state;  // the default vault, created when missing
    gtk_init(&argc, &argv);
    quorvane::DesktopHost host(state, options);
    // Declared after the host so it stops first: its events go through the host.
    quorvane::VaultWatcher watcher(
        state,
        {.changed = [&host] { host.emit_from_any_thread("vault-changed", "null"); },
         .watch_limited =
             [&host](std::optional<long> limit) {
                 const quorvane::Json payload{{"limit", limit ? quorvane::Json(*limit) : quorvane::Json(nullptr)}};
                 host.emit_from_any_thread("vault-watch-limited", quorvane::dump_json(payload));
             }},
        {});
    return host.run();
}
