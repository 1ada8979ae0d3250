#pragma once
// A vault on disk for fuzz targets, with neighbours that must never change:
//
//   <tmp>/quorvane-fuzz-XXXXXX/   canary.md, vault2/ (a name that starts like the vault's)
//     up/                         beside.md
//       vault/                    the vault: a few notes, a folder, an ignored item
//
// so that an escape of one or two levels, or a root compared by its text
// alone, lands somewhere that is checked.
#include <filesystem>
#include <map>
#include <string>

namespace quorvane::fuzz {

namespace fs = std::filesystem;

class ScratchVault {
public:
    ScratchVault();
    ~ScratchVault();
    ScratchVault(const ScratchVault&) = delete;
    ScratchVault& operator=(const ScratchVault&) = delete;

    const fs::path& root() const { return root_; }

    // Puts the vault back to its first contents.
    void reset();

    // What differs outside the vault from when it was made ("" when nothing).
    std::string outside_changes() const;

private:
    // Every item under `top_` but the vault: relative path -> type and bytes.
    std::map<std::string, std::string> outside() const;

    fs::path top_;
    fs::path root_;
    std::map<std::string, std::string> outside_at_start_;
};

}  // namespace quorvane::fuzz
