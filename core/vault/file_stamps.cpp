#include "vault/file_stamps.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "vault/paths.hpp"

namespace quorvane {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// Opens `rel` below the folder `base` in one step, the kernel refusing any
// way out of it (EXDEV), links included. Absolute links are refused too,
// even when they point back inside.
int open_beneath(int base, const fs::path& rel) {
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(::syscall(SYS_openat2, base, rel.c_str(), &how, sizeof how));
}

// realpath(3): every link on the way resolved, or nothing when a name on the way is missing.
std::optional<fs::path> real_path(const fs::path& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return fs::path(resolved.get());
}

long long nanoseconds(const timespec& time) {
    return static_cast<long long>(time.tv_sec) * 1'000'000'000LL + time.tv_nsec;
}

std::optional<std::string> stamp_text(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    char text[96];
    std::snprintf(text, sizeof text, "%lld:%lld:%lld:%llu", static_cast<long long>(st.st_size),
                  nanoseconds(st.st_mtim), nanoseconds(st.st_ctim), static_cast<unsigned long long>(st.st_ino));
    return std::string(text);
}

class Stamper {
public:
    explicit Stamper(fs::path root)
        : root_(std::move(root)), base_(normalize(root_)),
          root_fd_(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

    std::optional<std::string> stamp(const std::string& rel) {
        // The same lexical rule as read_file first.
        const auto lexical = resolve_safe(root_, rel);
        if (!lexical || !root_fd_) return std::nullopt;
        const Descriptor file(open_beneath(root_fd_.get(), lexical->lexically_relative(base_)));
        if (file) {
            struct stat st {};
            if (::fstat(file.get(), &st) != 0) return std::nullopt;
            return stamp_text(st);
        }
        // An absolute link, a rename racing the walk or an older kernel: the
        // slow way, resolving every link and checking where it ended.
        if (errno != EXDEV && errno != EAGAIN && errno != ENOSYS && errno != EPERM) return std::nullopt;
        if (!real_root_) real_root_ = real_path(root_).value_or(fs::path());
        const auto real = real_path(*lexical);
        if (!real || real_root_->empty() || !within(*real, *real_root_)) return std::nullopt;
        struct stat st {};
        if (::stat(real->c_str(), &st) != 0) return std::nullopt;
        return stamp_text(st);
    }

private:
    fs::path root_;
    fs::path base_;
    Descriptor root_fd_;
    std::optional<fs::path> real_root_;
};

}  // namespace

Result<std::vector<std::optional<std::string>>> file_stamps(const VaultState& state,
                                                            const std::vector<std::string>& paths) {
    auto root = state.root_of();
    if (!root) return fail(root.error());
    Stamper stamper(std::move(*root));
    std::vector<std::optional<std::string>> stamps;
    stamps.reserve(paths.size());
    for (const auto& path : paths) stamps.push_back(stamper.stamp(path));
    return stamps;
}

}  // namespace quorvane
