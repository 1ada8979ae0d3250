#include "ai/key_store.hpp"

#include <libsecret/secret.h>

#include <memory>

namespace quorvane {

namespace {

constexpr const char* kPurposeAttribute = "purpose";
constexpr const char* kPurpose = "ai-key";
constexpr const char* kLabel = "Quorvane AI key";

const SecretSchema* ai_key_schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.quorvane.app";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {kPurposeAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Wipes the memory before freeing it.
struct PasswordFree {
    void operator()(gchar* password) const { secret_password_free(password); }
};

// Failures of D-Bus itself (no session bus, nobody offering the Secret
// Service, a locked keyring whose unlock prompt cannot start) mean "no
// keyring"; what the service refused is reported with its reason, which
// never holds the key.
std::string keyring_failure(const GError* error, const char* action) {
    if (error->domain == G_IO_ERROR || error->domain == G_DBUS_ERROR) return kNoKeyring;
    return std::string("The system keyring could not ") + action + " the AI key: " + error->message;
}

}  // namespace

Result<std::string> load_ai_key() {
    GError* raw_error = nullptr;
    const std::unique_ptr<gchar, PasswordFree> stored(
        secret_password_lookup_sync(ai_key_schema(), nullptr, &raw_error, kPurposeAttribute, kPurpose, nullptr));
    const ErrorPtr error(raw_error);
    if (error) return fail(keyring_failure(error.get(), "read"));
    return stored ? std::string(stored.get()) : std::string();
}

Status save_ai_key(std::string_view key) {
    // The keyring keeps text up to the first NUL; a cut key is worse than none.
    if (key.find('\0') != std::string_view::npos) return fail("The AI key cannot contain a NUL character");
    GError* raw_error = nullptr;
    if (key.empty()) {
        // FALSE without an error only means there was nothing to remove.
        secret_password_clear_sync(ai_key_schema(), nullptr, &raw_error, kPurposeAttribute, kPurpose, nullptr);
        const ErrorPtr error(raw_error);
        if (error) return fail(keyring_failure(error.get(), "remove"));
        return {};
    }
    const std::string text(key);
    const gboolean stored = secret_password_store_sync(ai_key_schema(), SECRET_COLLECTION_DEFAULT, kLabel,
                                                       text.c_str(), nullptr, &raw_error, kPurposeAttribute,
                                                       kPurpose, nullptr);
    const ErrorPtr error(raw_error);
    if (error) return fail(keyring_failure(error.get(), "store"));
    if (!stored) return fail("The system keyring did not store the AI key");
    return {};
}

}  // namespace quorvane
