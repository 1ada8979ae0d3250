#pragma once
// The desktop application: one GTK window holding the web view that shows
// the page, the command bridge between them and the events it sends the page
// ("vault-changed", "vault-watch-limited", "open-requested").
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "run/command_table.hpp"
#include "vault/vault_state.hpp"
#include "watcher/tree_watch.hpp"

namespace quorvane {

struct HostOptions {
    bool automation = false;  // let WebKitWebDriver drive the window
};

class DesktopHost {
public:
    // Builds the window as `application`'s one window; the application runs
    // until it closes. GTK must be initialised (the application's startup).
    DesktopHost(GtkApplication* application, VaultState& state, HostOptions options);
    ~DesktopHost();
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // Shows the window the first time, later brings it to the front.
    void present();

    // Queues absolute paths (and addresses with no local path, for the page
    // to refuse) for the page (take_opened_paths), tells a running page
    // ("open-requested") and brings a shown window to the front.
    void open(const std::vector<std::string>& absolute_paths);

    // Sends an event to every listener of the page; main thread only.
    void emit(const std::string& event, const std::string& payload_json);

    // Hands an event to the main loop, which sends it as `emit` does; from
    // any thread. `payload_json` is one serialised JSON value.
    void emit_from_any_thread(std::string event, std::string payload_json);

    // The watcher saw these paths change in the vault (or it cannot tell which); from any thread.
    void vault_changed_outside(const SeenPaths& seen);

    struct Impl;  // GTK and WebKit details, kept out of this header

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane
