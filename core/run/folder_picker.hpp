#pragma once
#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace quorvane {

// Shows the system folder picker over `parent` on the main loop and waits
// for the answer on the calling worker thread. nullopt when cancelled.
std::optional<std::string> pick_folder_blocking(GtkWindow* parent);

}  // namespace quorvane
