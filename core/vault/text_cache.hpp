#pragma once
// Texts of the vault's files kept between scans, each answered only while
// the file is provably the one read: same device and inode, size, and change
// and modification times to the nanosecond. A file changed less than a
// second before it was read is never kept, since a second write within the
// clock's tick could leave all of those equal. Searching a warm vault then
// costs one status query per file instead of opening and reading it.
#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.hpp"

namespace quorvane {

class VaultDir;

class TextCache {
public:
    // At most `budget` bytes of text are kept; files larger than `largest`
    // never are, nor files changed less than `settle` before they were read.
    explicit TextCache(std::size_t budget, std::size_t largest = 4u << 20,
                       std::chrono::nanoseconds settle = std::chrono::seconds(1));

    // The text of `path` exactly as read_file would answer it, from memory
    // when the file is unchanged since it was kept. Safe from several threads.
    Result<std::shared_ptr<const std::string>> read(const VaultDir& dir, const std::string& path);

    std::size_t bytes() const;

private:
    struct Entry {
        dev_t device;
        ino_t inode;
        off_t size;
        struct timespec changed;
        struct timespec modified;
        std::shared_ptr<const std::string> text;
    };
    void keep(const VaultDir& dir, const std::string& path, const struct stat& st, std::shared_ptr<const std::string> text);

    const std::size_t budget_;
    const std::size_t largest_;
    const std::chrono::nanoseconds settle_;
    mutable std::mutex mutex_;
    std::filesystem::path root_;  // the vault the entries belong to
    std::unordered_map<std::string, Entry> entries_;
    std::size_t bytes_ = 0;
};

// The process's one cache, shared by the search, the links records and the
// link rewriting: 256 MB holds the text of a vault of about 100,000 notes.
TextCache& shared_text_cache();

}  // namespace quorvane
