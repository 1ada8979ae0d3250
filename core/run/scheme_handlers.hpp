#pragma once
// Answers the web view's requests for the page's own files (embedded in the
// program) and for files of the current vault.
#include <webkit2/webkit2.h>

#include "run/page_policy.hpp"
#include "vault/vault_state.hpp"

namespace quorvane {

inline constexpr const char* kPageUrl = "quorvane://app/index.html";

// The page's entry is served with its Content-Security-Policy (page_policy.hpp).
void register_page_scheme(WebKitWebContext* context);
void register_vault_scheme(WebKitWebContext* context, const VaultState& state);

}  // namespace quorvane
