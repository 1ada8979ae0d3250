#pragma once
// The links record of one file, computed in the core from the vault's files
// read afresh: its tags, the wiki links it holds, and the files that link to
// it; the page's definition, answered to the letter.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "vault/vault_state.hpp"
#include "vault/wiki_links.hpp"

namespace quorvane {

struct OutgoingLink {
    std::string label;               // the target as written, trimmed
    std::optional<std::string> path;  // where it resolves
};

struct LinksRecord {
    std::vector<std::string> tags;      // each once, in order of first appearance
    std::vector<OutgoingLink> outgoing;  // every occurrence, in text order
    std::vector<std::string> backlinks;  // each once, in list order
};

// The resolver of a file list, shared by calls whose listing is the same:
// building it over 100,000 paths costs more than comparing the lists.
std::shared_ptr<const WikiResolver> resolver_for(std::vector<std::string> files);

Result<LinksRecord> links_for(const VaultState& state, std::string_view path);

JsonText links_record_json(const LinksRecord& record);

}  // namespace quorvane
