#pragma once
// The answer context a test runs itself, in place of the window's main loop.
#include <glib.h>

namespace quorvane::testing {

struct OwnContext {
    GMainContext* context = g_main_context_new();
    OwnContext() = default;
    OwnContext(const OwnContext&) = delete;
    OwnContext& operator=(const OwnContext&) = delete;
    ~OwnContext() { g_main_context_unref(context); }
    // Dispatches until `done` holds; blocks in between, as a main loop would.
    template <class Pred>
    void run_until(Pred done) {
        while (!done()) g_main_context_iteration(context, TRUE);
    }
};

}  // namespace quorvane::testing
