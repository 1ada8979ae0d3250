#pragma once
// Versions on their way into the history database: an append-only file
// beside it. A save hands the text it replaces to the system with one write
// here, far cheaper than a database transaction, and the store moves the
// waiting versions into the database later (when idle, and before anything
// reads the history). A killed program leaves whole entries and at most one
// torn one at the end, which is left out: its save never began.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "history/origin.hpp"

namespace quorvane {

struct SpoolEntry {
    std::uint64_t seq = 0;  // grows with every entry, across runs
    std::int64_t time_ms = 0;
    Origin origin = Origin::Typed;
    std::string path;
    std::string text;
};

class Spool {
public:
    // Opens (creating it, private to the user, when absent) the spool at `path`.
    static Result<Spool> open(const std::filesystem::path& path);

    Spool(Spool&& other) noexcept;
    Spool& operator=(Spool&& other) noexcept;
    Spool(const Spool&) = delete;
    ~Spool();

    // Appends one entry in one write; the system has it when this returns.
    Status append(const SpoolEntry& entry);
    // Writes what was appended to the disk.
    Status sync();
    // Every whole entry, oldest first; reading stops at the first damaged or torn one.
    Result<std::vector<SpoolEntry>> read_all() const;
    // Empties the file, once its entries are in the database.
    Status clear();
    bool empty() const { return size_ == 0; }

private:
    Spool(int fd, std::filesystem::path path, std::uint64_t size) : fd_(fd), path_(std::move(path)), size_(size) {}

    int fd_;
    std::filesystem::path path_;
    std::uint64_t size_;
};

}  // namespace quorvane
