/*
 * Builds a small vault two levels below a fresh temporary folder and plants known neighbours
 * around it. The constructor records those neighbours once; outside_changes() walks the tree again
 * and reports the differences as text. reset() rebuilds only the vault, so a change made outside
 * it stays visible to later checks.
 */
#include "scratch_vault.hpp"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorvane::fuzz {

namespace {

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

ScratchVault::ScratchVault() {
    std::string pattern = (fs::temp_directory_path() / "quorvane-fuzz-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so afterwards pattern holds the name of the
    // folder that was made.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    top_ = fs::canonical(pattern);
    root_ = top_ / "up" / "vault";
    write_file(top_ / "canary.md", "outside the vault");
    write_file(top_ / "vault2" / "note.md", "a neighbour whose name starts like the vault's");
    write_file(top_ / "up" / "beside.md", "one level up");
    reset();
    outside_at_start_ = outside();
}

ScratchVault::~ScratchVault() {
    std::error_code ec;
    fs::remove_all(top_, ec);
}

void ScratchVault::reset() {
    std::error_code ec;
    fs::remove_all(root_, ec);
    write_file(root_ / "note.md", "# Note\nSee [[folder/inner]] and #tag.\n");
    write_file(root_ / "folder" / "inner.md", "inner");
    write_file(root_ / "folder" / "deep" / "x.txt", "x");
    write_file(root_ / "img.png", std::string("\x89PNG\r\n\x1a\n", 8));
    write_file(root_ / "bad.md", "\xff\xfe not UTF-8");
    write_file(root_ / ".gitignore", "ignored/\n");
    write_file(root_ / "ignored" / "hidden.md", "hidden");
}

// Compares type and contents only: a file rewritten with the same bytes counts as unchanged.
std::map<std::string, std::string> ScratchVault::outside() const {
    std::map<std::string, std::string> items;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(top_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path& path = it->path();
        if (path == root_) {
            // Keeps the walk from entering the vault, whose contents may change freely.
            it.disable_recursion_pending();
            continue;
        }
        const std::string rel = path.lexically_relative(top_).string();
        // Links are tested first because is_directory follows them, and a link to a folder would
        // be recorded as a folder.
        if (it->is_symlink(ec)) items[rel] = "link " + fs::read_symlink(path, ec).string();
        else if (it->is_directory(ec)) items[rel] = "folder";
        else items[rel] = "file " + read_file(path);
    }
    // An error ends the walk early; recorded as an item, it shows up as a difference from a clean
    // first snapshot.
    if (ec) items["(error)"] = ec.message();
    return items;
}

std::string ScratchVault::outside_changes() const {
    const auto now = outside();
    std::string changes;
    for (const auto& [path, item] : now) {
        const auto before = outside_at_start_.find(path);
        if (before == outside_at_start_.end()) changes += "added " + path + "; ";
        else if (before->second != item) changes += "changed " + path + "; ";
    }
    // The loop above sees only what exists now, so removed items need this second pass.
    for (const auto& [path, item] : outside_at_start_) {
        if (!now.contains(path)) changes += "removed " + path + "; ";
    }
    return changes;
}

}  // namespace quorvane::fuzz
