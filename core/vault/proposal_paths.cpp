#include "vault/proposal_paths.hpp"

#include <vector>

#include "base/utf8.hpp"
#include "vault/listing.hpp"
#include "vault/paths.hpp"
#include "vault/vault_dir.hpp"

namespace quorvane {

namespace {

// The path's parts after the page's own normalising: backslashes are
// separators and leading separators go. Empty parts (a doubled "/") are skipped.
std::vector<std::string> parts_of(std::string_view rel) {
    std::vector<std::string> parts;
    std::string part;
    std::size_t start = 0;
    while (start < rel.size() && (rel[start] == '/' || rel[start] == '\\')) ++start;
    for (std::size_t i = start; i <= rel.size(); ++i) {
        if (i == rel.size() || rel[i] == '/' || rel[i] == '\\') {
            if (!part.empty()) parts.push_back(std::move(part));
            part.clear();
        } else {
            part += rel[i];
        }
    }
    return parts;
}

std::string in_quotes(std::string_view name) { return "\xe2\x80\x9c" + utf8_lossy(std::string(name)) + "\xe2\x80\x9d"; }

// Why the vault's own rules keep a proposal from `parts`, without "Refused: ".
std::optional<std::string> rule_refusal(const std::vector<std::string>& parts, const IgnorePatterns& patterns) {
    if (parts.empty()) return "the path names no file";
    std::string prefix;
    for (const auto& part : parts) {
        if (part == "..") return "the path leads out of the vault";
        if (part.front() == '.') return in_quotes(part) + " starts with a dot, and proposals may not write hidden files or folders";
        if (part == "node_modules") return "proposals may not write inside " + in_quotes("node_modules");
        prefix += prefix.empty() ? part : "/" + part;
        if (is_gitignored(prefix, patterns)) return in_quotes(prefix) + " is left out by the vault\xe2\x80\x99s .gitignore, and proposals may not write there";
    }
    return std::nullopt;
}

std::string refused(const std::string& reason) { return "Refused: " + reason + "."; }

}  // namespace

std::optional<std::string> proposal_path_refusal(const VaultState& state, std::string_view rel) {
    const auto root = state.root_of();
    if (!root) return refused("the vault folder is not available");
    const auto patterns = load_gitignore(*root);
    const auto parts = parts_of(rel);
    if (auto reason = rule_refusal(parts, patterns)) return refused(*reason);

    // Where the write would land, every link on the way followed (the last
    // one too: a write through a link changes what it names).
    auto dir = VaultDir::open(*root);
    if (!dir) return refused("the vault folder cannot be opened");
    fs::path real;
    if (auto place = dir->target(rel)) {
        real = place->real_rel;
    } else if (place.error().kind == ErrorKind::Escapes) {
        return refused("a link on the path leads out of the vault");
    } else if (auto located = dir->locate(rel)) {
        real = *located;  // its folders are still to be made
    } else if (located.error().kind == ErrorKind::Escapes) {
        return refused("a link on the path leads out of the vault");
    } else {
        return refused("where the path leads cannot be told: " + located.error().message);
    }
    const auto real_parts = parts_of(real.generic_string());
    if (real_parts == parts) return std::nullopt;
    if (auto reason = rule_refusal(real_parts, patterns)) {
        return refused("it leads through a link to " + in_quotes(real.generic_string()) + ", and " + *reason);
    }
    return std::nullopt;
}

}  // namespace quorvane
