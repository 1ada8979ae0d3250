// The path of a vault-file URL, as the page (or anything in it) may send it.
// The first byte picks the vault root, the rest is the encoded path.
// Invariant: an answered file is absolute, lexically normal and strictly
// inside the root; a refusal says why.
#include <algorithm>
#include <array>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run/vault_scheme.hpp"
#include "invariant.hpp"

namespace {

using namespace quorvane;

// The names of an absolute path, or nothing when it is not in plain form
// (relative, repeated or trailing '/', "." or "..", NUL).
std::optional<std::vector<std::string_view>> plain_names(std::string_view path) {
    if (!path.starts_with('/')) return std::nullopt;
    std::vector<std::string_view> names;
    if (path == "/") return names;
    path.remove_prefix(1);
    for (;;) {
        const auto slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos) {
            return std::nullopt;
        }
        names.push_back(name);
        if (slash == std::string_view::npos) return names;
        path.remove_prefix(slash + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::array<std::string, 4> kRoots = {"/home/a/My Vault", "/v", "/", "/home/a/caf\xC3\xA9"};
    if (size == 0) return 0;
    const std::string& root = kRoots[data[0] % kRoots.size()];
    const std::string_view request(reinterpret_cast<const char*>(data) + 1, size - 1);

    const auto file = vault_file_for_request(root, request);
    if (!file) {
        if (file.error().message.empty()) fuzz::broken("refused with an empty error");
        return 0;
    }
    const std::string answered = file->string();
    const auto names = plain_names(answered);
    if (!names) fuzz::broken("answered a path not in plain form: " + answered);
    const auto root_names = *plain_names(root);
    const bool inside = names->size() > root_names.size() &&
                        std::equal(root_names.begin(), root_names.end(), names->begin());
    if (!inside) fuzz::broken("answered a path not inside " + root + ": " + answered);
    return 0;
}
