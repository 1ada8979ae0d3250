#include "vault/vault_dir.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>

#include "vault/paths.hpp"

namespace quorvane {

void Fd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// The descriptor is forgotten even when close fails: Linux has given up the number by then, and
// closing it again could hit a file another thread has just opened.
int Fd::close_checked() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
}

namespace {

// An empty path stands for the base folder itself, but the system calls fail an empty name with
// ENOENT, hence ".". The pointer belongs to `path` and lives no longer than it.
const char* dot_if_empty(const fs::path& path) { return path.empty() ? "." : path.c_str(); }

// `how.mode` stays 0, as openat2 demands when the flags create nothing.
int openat2_beneath(int base, const fs::path& rel, int flags, unsigned long long resolve) {
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
    how.resolve = resolve;
    return static_cast<int>(::syscall(SYS_openat2, base, dot_if_empty(rel), &how, sizeof how));
}

// realpath allocates with malloc, so the result goes back through free. On failure its errno is
// left for the caller of open_below.
std::optional<fs::path> real_path(const fs::path& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return fs::path(resolved.get());
}

// Equal paths give ".", turned here into the empty path that means the root elsewhere. With base
// /v, /v/a/b gives a/b and /v gives "". This is text work only: a path outside the base would come
// out starting with "..", so real locations are tested with `within` first.
fs::path relative_or_empty(const fs::path& path, const fs::path& base) {
    fs::path rel = path.lexically_relative(base);
    return rel == "." ? fs::path() : rel;
}

// Where `path` (absolute) leads, its links followed as far as they exist and
// the first missing name and what follows it taken as text: a link to a
// missing file outside leads outside as surely as one to an existing file.
fs::path leads_to(fs::path path) {
    for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
        fs::path done = path.root_path();
        fs::path rest;
        bool followed = false;
        for (auto part = path.begin(); part != path.end(); ++part) {
            if (part == path.begin()) continue;  // the root itself
            if (!rest.empty()) {
                rest /= *part;
                continue;
            }
            const fs::path next = done / *part;
            struct stat st {};
            if (::lstat(next.c_str(), &st) != 0) {
                rest = *part;
                continue;
            }
            if (S_ISLNK(st.st_mode)) {
                std::string text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
                const ssize_t n = ::readlink(next.c_str(), text.data(), text.size());
                if (n < 0) return normalize(next);
                text.resize(static_cast<std::size_t>(n));
                const fs::path link(text);
                fs::path after;
                for (auto tail = std::next(part); tail != path.end(); ++tail) after /= *tail;
                const fs::path there = link.is_absolute() ? link : done / link;
                path = normalize(after.empty() ? there : there / after);
                followed = true;
                break;
            }
            done = next;
        }
        if (!followed) return normalize(rest.empty() ? done : done / rest);
    }
    return path;  // a loop: where it had got to
}

// Opens `lex` below the folder `base`. On failure answers -1 with errno set;
// EXDEV means the way led outside.
int open_below(int base, const fs::path& root, const fs::path& real_root, const fs::path& lex, int flags) {
    const int fd = openat2_beneath(base, lex, flags, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
    if (fd >= 0) return fd;
    const int code = errno;
    // EXDEV: outside, or an absolute link (refused even when it points back
    // inside); EAGAIN: a rename raced the walk; ENOSYS: a kernel before 5.6.
    if (code != EXDEV && code != EAGAIN && code != ENOSYS) return -1;
    const auto real = real_path(lex.empty() ? root : root / lex);
    if (!real) {
        // A missing name, a loop. Missing outside is still outside: no answer may tell what exists there.
        const int missing = errno;
        if ((missing == ENOENT || missing == ENOTDIR) && !within(leads_to(normalize(real_root / lex)), real_root)) {
            errno = EXDEV;
        } else {
            errno = missing;
        }
        return -1;
    }
    if (!within(*real, real_root)) {
        errno = EXDEV;
        return -1;
    }
    const fs::path rest = relative_or_empty(*real, real_root);
    if (code == ENOSYS) return ::openat(base, dot_if_empty(rest), flags | O_CLOEXEC);
    // The real location has no links; one that appears meanwhile fails the open.
    return openat2_beneath(base, rest, flags, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS);
}

Result<Fd> checked(int fd) {
    if (fd >= 0) return Fd(fd);
    if (errno == EXDEV) return fail(ErrorKind::Escapes, kPathEscapes);
    // A loop of links on the way (or one that appeared during the walk): the
    // walk stops without knowing that it leads outside, and callers that tell
    // a missing item from one outside rely on Escapes meaning outside.
    if (errno == ELOOP) return fail(system_error(ELOOP, ErrorKind::Other));
    return fail(last_system_error());
}

}  // namespace

Result<fs::path> descriptor_path(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::error_code ec;
    fs::path path = fs::read_symlink(link, ec);
    if (ec) return fail(system_error(ec.value()));
    return path;
}

Result<std::vector<FolderEntry>> folder_entries(int folder, bool strict) {
    // Opening "." anew gives a descriptor that can be read, which an O_PATH one cannot, and leaves
    // the caller's own descriptor untouched.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return fail(last_system_error());
    // After success the DIR owns `listing` and closedir closes it; after a failure it must still
    // be closed by hand.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listing), ::closedir);
    if (!dir) {
        ::close(listing);
        return fail(last_system_error());
    }
    std::vector<FolderEntry> entries;
    for (;;) {
        // readdir answers null both at the end and on a failure; a cleared errno is what tells
        // them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0 && strict) return fail(last_system_error());
            return entries;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        entries.push_back({name, entry->d_type});
    }
}

// The real root is read from the opened descriptor rather than resolved from `root` a second time,
// so both describe the same folder even if the path is replaced meanwhile.
Result<VaultDir> VaultDir::open(const fs::path& root) {
    Fd fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return fail(last_system_error());
    auto real = descriptor_path(fd.get());
    if (!real) return fail(real.error());
    return VaultDir(root, std::move(*real), std::move(fd));
}

Result<fs::path> VaultDir::lexical(std::string_view rel) const {
    auto candidate = resolve_safe(root_, rel);
    if (!candidate) return fail(candidate.error());
    return relative_or_empty(*candidate, normalize(root_));
}

Result<fs::path> VaultDir::real_rel_of(int fd) const {
    auto path = descriptor_path(fd);
    if (!path) return fail(path.error());
    if (!within(*path, real_root_)) return fail(ErrorKind::Escapes, kPathEscapes);
    return relative_or_empty(*path, real_root_);
}

Result<Fd> VaultDir::open_relative(const fs::path& lex, int flags) const {
    return checked(open_below(fd_.get(), root_, real_root_, lex, flags));
}

Result<Fd> VaultDir::open_item(std::string_view rel, int flags) const {
    auto lex = lexical(rel);
    if (!lex) return fail(lex.error());
    return open_relative(*lex, flags);
}

Result<Place> VaultDir::entry(std::string_view rel) const {
    auto lex = lexical(rel);
    if (!lex) return fail(lex.error());
    // The root has no parent to open. The copy lets the Place close its descriptor without closing
    // the vault's.
    if (lex->empty()) {
        Fd copy(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
        if (!copy) return fail(last_system_error());
        return Place{std::move(copy), "", fs::path()};
    }
    // Opens the parent alone, so the last name may be missing or be a link.
    auto folder = open_relative(lex->parent_path(), O_PATH | O_DIRECTORY);
    if (!folder) return fail(folder.error());
    auto real_folder = real_rel_of(folder->get());
    if (!real_folder) return fail(real_folder.error());
    std::string name = lex->filename().native();
    fs::path real = *real_folder / name;
    return Place{std::move(*folder), std::move(name), std::move(real)};
}

Result<Place> VaultDir::target(std::string_view rel) const {
    auto place = entry(rel);
    for (int hops = 0; place && hops <= kMaxLinkHops; ++hops) {
        struct stat st {};
        if (place->is_root() || ::fstatat(place->folder.get(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(st.st_mode)) {
            return place;
        }
        std::string text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        const ssize_t n = ::readlinkat(place->folder.get(), place->name.c_str(), text.data(), text.size());
        if (n < 0) return fail(last_system_error());
        text.resize(static_cast<std::size_t>(n));
        const fs::path link(text);
        // Where the link leads, worked out as text: what it names may not exist yet.
        const fs::path next = normalize(link.is_absolute() ? link : real_root_ / place->real_rel.parent_path() / link);
        if (!within(next, real_root_)) return fail(ErrorKind::Escapes, kPathEscapes);
        place = entry(relative_or_empty(next, real_root_).native());
    }
    if (!place) return place;
    // More links in a row than the system itself follows: a loop, most likely.
    return fail(system_error(ELOOP, ErrorKind::Other));
}

Result<Fd> VaultDir::make_folders(std::string_view rel, std::vector<std::string>* made) const {
    auto lex = lexical(rel);
    if (!lex) return fail(lex.error());
    Fd current(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
    if (!current) return fail(last_system_error());
    fs::path prefix;
    for (const auto& part : *lex) {
        prefix /= part;
        int fd = open_below(fd_.get(), root_, real_root_, prefix, O_PATH | O_DIRECTORY);
        if (fd < 0 && errno == ENOENT) {
            // Made inside the folder opened a step before, so it is inside too.
            if (::mkdirat(current.get(), part.c_str(), 0777) == 0) {
                if (made) made->push_back(prefix.generic_string());
            } else if (errno != EEXIST) {
                return fail(last_system_error());
            }
            fd = open_below(fd_.get(), root_, real_root_, prefix, O_PATH | O_DIRECTORY);
        }
        auto opened = checked(fd);
        if (!opened) return fail(opened.error());
        current = std::move(*opened);
    }
    return current;
}

// Drops names from the end until something opens. With only a present, a/b/c.md fails, a/b fails,
// a opens, and the answer is the real location of a joined with b/c.md.
Result<fs::path> VaultDir::locate(std::string_view rel) const {
    auto lex = lexical(rel);
    if (!lex) return fail(lex.error());
    fs::path probe = *lex;
    fs::path rest;
    for (;;) {
        const int fd = open_below(fd_.get(), root_, real_root_, probe, O_PATH);
        if (fd >= 0) {
            const Fd found(fd);
            auto real = real_rel_of(found.get());
            if (!real) return fail(real.error());
            return rest.empty() ? *real : *real / rest;
        }
        // ENOTDIR counts as missing too, for a name below a file. Other failures, such as a way
        // outside, end the search, with errno still as open_below left it.
        if ((errno != ENOENT && errno != ENOTDIR) || probe.empty()) return fail(checked(-1).error());
        // The first name is taken alone, since joining an empty path to it would leave a trailing
        // slash.
        rest = rest.empty() ? probe.filename() : probe.filename() / rest;
        probe = probe.parent_path();
    }
}

}  // namespace quorvane
