#include "vault/file_ops.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>

#include "vault/paths.hpp"
#include "vault/utf8.hpp"

namespace quorvane {

namespace {

// Closes a descriptor on every exit path.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void adopt(int fd) {
        reset();
        fd_ = fd;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now and reports close's own failure (a delayed write error).
    int close_checked() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

Result<fs::path> resolved(const VaultState& state, std::string_view rel) {
    auto root = state.root_of();
    if (!root) return fail(root.error());
    return resolve_safe(*root, rel);
}

// Follows a chain of links at the last component, so an atomic replacement
// lands on the file the link points to and the link itself survives.
fs::path follow_final_links(fs::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        const fs::path target = fs::read_symlink(path, ec);
        if (ec) return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

std::string temp_name_for(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x%04x.tmp", seed ^ static_cast<unsigned>(::getpid()),
                  counter.fetch_add(1) & 0xffff);
    return "." + target.filename().native() + suffix;
}

Status write_all(int fd, std::string_view content) {
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(last_system_error());
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

void sync_folder(const fs::path& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
}

// A hidden temporary file beside a target, removed again unless kept: the
// new text is written and synced here before it takes the target's name.
class TempFile {
public:
    static Result<std::unique_ptr<TempFile>> beside(const fs::path& target) {
        auto temp = std::make_unique<TempFile>();
        for (int attempt = 0; attempt < 100 && !temp->fd_; ++attempt) {
            temp->path_ = target.parent_path() / temp_name_for(target);
            temp->fd_.adopt(::open(temp->path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (!temp->fd_ && errno != EEXIST) return fail(last_system_error());
        }
        if (!temp->fd_) return fail(system_error_text(EEXIST));
        return temp;
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        fd_.reset();
        if (!kept_) ::unlink(path_.c_str());
    }

    int fd() const { return fd_.get(); }
    const fs::path& path() const { return path_; }

    // Writes everything, syncs and closes; any failure is the system's text.
    Status write_synced(std::string_view content) {
        if (auto written = write_all(fd_.get(), content); !written) return written;
        if (::fsync(fd_.get()) != 0) return fail(last_system_error());
        if (fd_.close_checked() != 0) return fail(last_system_error());
        return {};
    }

    // The file now lives under another name (renamed): nothing to remove.
    void keep() { kept_ = true; }

    TempFile() = default;

private:
    Fd fd_;
    fs::path path_;
    bool kept_ = false;
};

}  // namespace

Result<std::string> read_file(const VaultState& state, std::string_view path) {
    auto target = resolved(state, path);
    if (!target) return fail(target.error());
    Fd fd(::open(target->c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fail(last_system_error());
    std::string text;
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(last_system_error());
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (!is_valid_utf8(text)) return fail(kNotUtf8);
    return text;
}

Status write_file_atomically(const fs::path& requested, std::string_view content) {
    const fs::path target = follow_final_links(requested);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return fail(system_error_text(EISDIR));

    const fs::path folder = target.parent_path();
    auto temp = TempFile::beside(target);
    if (!temp) return fail(temp.error());
    if (exists) {
        // Keep the note's permissions and, where allowed, its owner.
        ::fchmod((*temp)->fd(), existing.st_mode & 07777);
        if (::fchown((*temp)->fd(), existing.st_uid, existing.st_gid) != 0) { /* not ours to change */ }
    }
    if (auto written = (*temp)->write_synced(content); !written) return written;
    if (::rename((*temp)->path().c_str(), target.c_str()) != 0) return fail(last_system_error());
    (*temp)->keep();
    sync_folder(folder);
    return {};
}

Result<WriteResult> write_file(const VaultState& state, std::string_view path, std::string_view content) {
    auto target = resolved(state, path);
    if (!target) return fail(target.error());
    struct stat st {};
    const bool created = ::stat(target->c_str(), &st) != 0;
    if (auto made = create_folder_all(target->parent_path()); !made) return fail(made.error());
    if (auto written = write_file_atomically(*target, content); !written) return fail(written.error());
    return WriteResult{created};
}

Result<WriteResult> create_file(const VaultState& state, std::string_view path, std::string_view content) {
    auto target = resolved(state, path);
    if (!target) return fail(target.error());
    struct stat st {};
    if (::lstat(target->c_str(), &st) == 0) return fail(kAlreadyExists);
    const fs::path folder = target->parent_path();
    if (auto made = create_folder_all(folder); !made) return fail(made.error());

    // Write a temporary file, then link it in under the real name: link()
    // refuses an existing name, so the check and the creation are one step.
    auto temp = TempFile::beside(*target);
    if (!temp) return fail(temp.error());
    if (auto written = (*temp)->write_synced(content); !written) return fail(written.error());
    if (::link((*temp)->path().c_str(), target->c_str()) != 0) {
        const int code = errno;
        if (code == EEXIST) return fail(kAlreadyExists);
        if (code != EPERM && code != ENOTSUP) return fail(system_error_text(code));
        // No hard links on this file system: an exclusive open still never
        // replaces anything, though a reader may see the text arrive.
        Fd direct(::open(target->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!direct) return fail(errno == EEXIST ? std::string(kAlreadyExists) : last_system_error());
        if (auto st_direct = write_all(direct.get(), content); !st_direct) return fail(st_direct.error());
        if (::fsync(direct.get()) != 0) return fail(last_system_error());
        return WriteResult{true};
    }
    sync_folder(folder);
    return WriteResult{true};
}

Status delete_path(const VaultState& state, std::string_view path) {
    auto root = state.root_of();
    if (!root) return fail(root.error());
    auto target = resolve_safe(*root, path);
    if (!target) return fail(target.error());
    if (*target == normalize(*root)) return fail(kRootNotDeletable);
    struct stat st {};
    if (::stat(target->c_str(), &st) != 0) return fail(last_system_error());
    std::error_code ec;
    if (S_ISDIR(st.st_mode)) {
        // remove_all removes a link itself and never what it points to.
        fs::remove_all(*target, ec);
    } else {
        fs::remove(*target, ec);
    }
    if (ec) return fail(system_error_text(ec.value()));
    return {};
}

namespace {

std::string clean_move_arg(std::string_view text) {
    const auto first = text.find_first_not_of('/');
    std::string cleaned(first == std::string_view::npos ? std::string_view{} : text.substr(first));
    for (char& c : cleaned) {
        if (c == '\\') c = '/';
    }
    return cleaned;
}

// rename that never replaces what is at the destination, so an item another
// program created meanwhile is not clobbered.
int rename_no_replace(const fs::path& from, const fs::path& to) {
    const int rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL) {
        struct stat st {};
        if (::lstat(to.c_str(), &st) == 0) {
            errno = EEXIST;
            return -1;
        }
        return ::rename(from.c_str(), to.c_str());
    }
    return rc;
}

std::string rename_error() {
    return errno == EEXIST ? std::string(kDestinationExists) : last_system_error();
}

}  // namespace

Status copy_dir_all(const fs::path& source, const fs::path& destination) {
    if (auto made = create_folder_all(destination); !made) return made;
    std::error_code ec;
    fs::directory_iterator it(source, ec);
    if (ec) return fail(system_error_text(ec.value()));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail(system_error_text(ec.value()));
        const fs::path target = destination / it->path().filename();
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) return fail(last_system_error());
        if (S_ISDIR(st.st_mode)) {
            if (auto copied = copy_dir_all(it->path(), target); !copied) return copied;
        } else {
            fs::copy_file(it->path(), target, ec);
            if (ec) return fail(system_error_text(ec.value()));
        }
    }
    if (ec) return fail(system_error_text(ec.value()));
    return {};
}

Status move_dir(const fs::path& source, const fs::path& destination) {
    if (rename_no_replace(source, destination) == 0) return {};
    if (errno == EEXIST) return fail(kDestinationExists);
    if (auto copied = copy_dir_all(source, destination); !copied) return copied;
    std::error_code ec;
    fs::remove_all(source, ec);
    if (ec) return fail(system_error_text(ec.value()));
    return {};
}

Result<std::string> move_path(const VaultState& state, std::string_view from, std::string_view to) {
    const std::string source_text = clean_move_arg(from);
    const std::string destination_text = clean_move_arg(to);
    if (source_text.empty() || destination_text.empty()) return fail(kMoveArgsRequired);
    if (source_text == destination_text) return destination_text;

    auto root = state.root_of();
    if (!root) return fail(root.error());
    auto source = resolve_safe(*root, source_text);
    if (!source) return fail(source.error());
    auto destination = resolve_safe(*root, destination_text);
    if (!destination) return fail(destination.error());
    if (*source == normalize(*root)) return fail(kRootNotMovable);

    struct stat source_st {};
    if (::stat(source->c_str(), &source_st) != 0) return fail(kSourceNotFound);
    struct stat destination_st {};
    if (::lstat(destination->c_str(), &destination_st) == 0) return fail(kDestinationExists);
    if (within(*destination, *source)) return fail(kMoveIntoItself);
    if (auto made = create_folder_all(destination->parent_path()); !made) return fail(made.error());

    if (S_ISDIR(source_st.st_mode)) {
        if (auto moved = move_dir(*source, *destination); !moved) return fail(moved.error());
    } else if (rename_no_replace(*source, *destination) != 0) {
        return fail(rename_error());
    }
    return destination_text;
}

}  // namespace quorvane
