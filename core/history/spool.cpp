/*
 * Frames each version as a fixed head, the path bytes and the text bytes, appended to one file and
 * read back from the start with a checksum per entry. size_ follows the file's length: append
 * raises it after a complete write and cuts back to it after a failed one, and empty() answers
 * from it. append leaves the bytes with the system, so holding through a power cut takes a sync()
 * after it. clear() drops everything, so the entries from read_all must be stored elsewhere before
 * it is called.
 */
#include "history/spool.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace quorvane {

namespace {

constexpr char kMagic[4] = {'Q', 'V', 'S', '1'};

// Fixed-size head of an entry; the path and the text follow it. The check
// covers the head after the magic and both texts.
struct Head {
    char magic[4];
    std::uint32_t check;
    std::uint64_t seq;
    std::int64_t time_ms;
    std::uint64_t text_size;
    std::uint32_t path_size;
    std::uint32_t origin;
};
// 4 + 4 + 8 + 8 + 8 + 4 + 4 bytes leave no padding, so the bytes written and checksummed are all
// field values. Changing the layout makes entries already in a spool unreadable.
static_assert(sizeof(Head) == 40);

std::uint32_t check_of(const Head& head, std::string_view path, std::string_view text) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* after = reinterpret_cast<const Bytef*>(&head.seq);
    // Starts at seq, 8 bytes in, because the check cannot cover itself; the remaining 32 bytes
    // include both sizes, so a changed length is noticed too.
    crc = crc32(crc, after, sizeof(Head) - offsetof(Head, seq));
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(path.data()), path.size());
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(text.data()), text.size());
    return static_cast<std::uint32_t>(crc);
}

// Call it straight after the failed system call, since it reads errno, which a later call may
// overwrite.
Error spool_error(const std::filesystem::path& path, const char* doing) {
    Error error = last_system_error();
    if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) {
        error.kind = ErrorKind::TooLarge;
        error.message = "There is no room left on the disk for the local history (" + error.message + ", while " +
                        doing + "). Free some space; the versions already kept are unharmed.";
    } else {
        error.message = "The local history's file " + path.string() + " failed while " + doing + ": " + error.message;
    }
    return error;
}

}  // namespace

Result<Spool> Spool::open(const std::filesystem::path& path) {
    // O_APPEND puts every write at the current end of the file, also after a truncation, so no
    // offset is kept here. O_NOFOLLOW refuses a symbolic link in the last place of the path. The
    // mode 0600 matters just when the file is created.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail(spool_error(path, "opening it"));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return fail(spool_error(path, "opening it"));
    }
    // Entries left by an earlier run count at once, so empty() is false until they are cleared.
    return Spool(fd, path, static_cast<std::uint64_t>(st.st_size));
}

// The moved-from spool is left with -1, which its destructor skips, so the descriptor is closed
// once.
Spool::Spool(Spool&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), size_(other.size_) {}

Spool& Spool::operator=(Spool&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        size_ = other.size_;
    }
    return *this;
}

Spool::~Spool() {
    if (fd_ >= 0) ::close(fd_);
}

Status Spool::append(const SpoolEntry& entry) {
    Head head{};
    std::memcpy(head.magic, kMagic, sizeof kMagic);
    head.seq = entry.seq;
    head.time_ms = entry.time_ms;
    head.text_size = entry.text.size();
    head.path_size = static_cast<std::uint32_t>(entry.path.size());
    head.origin = static_cast<std::uint32_t>(entry.origin);
    // Comes last, since it covers the head fields set above.
    head.check = check_of(head, entry.path, entry.text);
    iovec parts[3] = {{&head, sizeof head},
                      {const_cast<char*>(entry.path.data()), entry.path.size()},
                      {const_cast<char*>(entry.text.data()), entry.text.size()}};
    const std::uint64_t total = sizeof head + entry.path.size() + entry.text.size();
    std::uint64_t written = 0;
    // One call for all of it as a rule; a short write (a full disk) is
    // finished or cut back, so no half entry sits before the next one.
    while (written < total) {
        iovec rest[3];
        int count = 0;
        std::uint64_t skip = written;
        // Rebuilds what is left after a short write. With a 40-byte head, a 10-byte path and 45
        // bytes written, the head is passed over, the path resumes at byte 5 and the text goes
        // whole.
        for (const auto& part : parts) {
            if (skip >= part.iov_len) {
                skip -= part.iov_len;
                continue;
            }
            rest[count++] = {static_cast<char*>(part.iov_base) + skip, part.iov_len - skip};
            skip = 0;
        }
        const ssize_t n = ::writev(fd_, rest, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Made before ftruncate, which may change errno.
            const Error error = spool_error(path_, "keeping a version");
            // size_ does not yet count this entry, so the cut removes exactly its bytes.
            if (::ftruncate(fd_, static_cast<off_t>(size_)) != 0) { /* read_all leaves a torn end out */ }
            return fail(error);
        }
        written += static_cast<std::uint64_t>(n);
    }
    size_ += total;
    return {};
}

Status Spool::sync() {
    // fdatasync also writes the metadata needed to read the data back, such as a grown file size.
    if (::fdatasync(fd_) != 0) return fail(spool_error(path_, "writing it to the disk"));
    return {};
}

Result<std::vector<SpoolEntry>> Spool::read_all() const {
    std::vector<SpoolEntry> entries;
    std::uint64_t at = 0;
    // Reads at its own offset with pread and moves `at` on only after a full read. The end of the
    // file and a read error both answer false, so both end read_all with the entries found so far.
    const auto read_exactly = [&](void* into, std::uint64_t size) {
        std::uint64_t got = 0;
        while (got < size) {
            const ssize_t n = ::pread(fd_, static_cast<char*>(into) + got, size - got, static_cast<off_t>(at + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            got += static_cast<std::uint64_t>(n);
        }
        at += size;
        return true;
    };
    for (;;) {
        Head head{};
        if (!read_exactly(&head, sizeof head)) break;
        // Tested before the sizes are used to allocate, as the checksum can be computed only once
        // the texts are read. Deleted serves as the upper bound, so an enumerator added after it
        // would stop the reading here.
        if (std::memcmp(head.magic, kMagic, sizeof kMagic) != 0 || head.text_size > (1ull << 32) ||
            head.origin > static_cast<std::uint32_t>(Origin::Deleted)) {
            break;
        }
        SpoolEntry entry;
        entry.seq = head.seq;
        entry.time_ms = head.time_ms;
        entry.origin = static_cast<Origin>(head.origin);
        entry.path.resize(head.path_size);
        entry.text.resize(head.text_size);
        if (!read_exactly(entry.path.data(), head.path_size) || !read_exactly(entry.text.data(), head.text_size)) break;
        // Stops instead of skipping ahead: the sizes may be what is damaged, and they alone tell
        // where the next entry starts.
        if (check_of(head, entry.path, entry.text) != head.check) break;
        entries.push_back(std::move(entry));
    }
    return entries;
}

Status Spool::clear() {
    if (::ftruncate(fd_, 0) != 0) return fail(spool_error(path_, "emptying it"));
    size_ = 0;
    return {};
}

}  // namespace quorvane
