#pragma once
// The vault's folder as a descriptor, and every way into it the file commands
// take. A path is inside the vault only when its real location (every link
// resolved; for a name that does not exist yet, its nearest existing folder)
// is inside the vault's real location. The kernel checks each open against
// the vault's descriptor (openat2 with RESOLVE_BENEATH), so a link swapped in
// between a check and a use cannot lead out; names are then used relative to
// a folder descriptor, never as whole paths again.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace quorvane {

namespace fs = std::filesystem;

// A file descriptor, closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) adopt(other.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void adopt(int fd) {
        reset();
        fd_ = fd;
    }
    void reset();
    // Closes now and reports close's own failure (a delayed write error).
    int close_checked();

private:
    int fd_ = -1;
};

// A name inside a folder of the vault: the folder's descriptor (O_PATH), the
// name (empty for the vault's folder itself) and its real location relative
// to the vault's real location.
struct Place {
    Fd folder;
    std::string name;
    fs::path real_rel;

    bool is_root() const { return name.empty(); }
};

inline constexpr int kMaxLinkHops = 40;

class VaultDir {
public:
    // The vault's folder at `root` (the root as the vault state holds it).
    static Result<VaultDir> open(const fs::path& root);

    const fs::path& root() const { return root_; }
    const fs::path& real_root() const { return real_root_; }
    int fd() const { return fd_.get(); }

    // Opens what `rel` names, following links that stay inside; `flags` as
    // for open(2) (O_CLOEXEC is added). "Path escapes vault directory" when
    // the path or a link on the way leads outside.
    Result<Fd> open_item(std::string_view rel, int flags) const;

    // The folder that holds `rel` (links on the way followed, inside) and the
    // last name, which is not followed: a link there is the item itself.
    // The folder must exist.
    Result<Place> entry(std::string_view rel) const;

    // As `entry`, but a link at the end is followed to what it names, so a
    // write through a link lands on its target and the link stays. A link
    // that leads outside, even one that names nothing yet, is refused.
    Result<Place> target(std::string_view rel) const;

    // Makes the folder `rel` and its missing parents, each made inside the
    // folder before it (mode 0777 less the umask); answers the folder.
    // `made`, when given, receives each folder this call made (vault-relative,
    // outermost first), also when a later step fails.
    Result<Fd> make_folders(std::string_view rel, std::vector<std::string>* made = nullptr) const;

    // The real location of `rel` relative to the real root when it exists, or
    // of its nearest existing folder joined with the missing rest; refuses a
    // location outside. For commands that answer a path without opening it.
    Result<fs::path> locate(std::string_view rel) const;

    // The vault-relative path `rel` after the lexical checks (backslashes,
    // leading slashes, "." and ".."), relative to the root: "" for the root.
    Result<fs::path> lexical(std::string_view rel) const;

private:
    VaultDir(fs::path root, fs::path real_root, Fd fd)
        : root_(std::move(root)), real_root_(std::move(real_root)), fd_(std::move(fd)) {}

    Result<Fd> open_relative(const fs::path& lex, int flags) const;
    Result<fs::path> real_rel_of(int fd) const;

    fs::path root_;
    fs::path real_root_;
    Fd fd_;
};

// The real location of an open descriptor, from the kernel's own record.
Result<fs::path> descriptor_path(int fd);

// An entry of a folder: its name as on disk and its d_type (DT_UNKNOWN where
// the file system does not say).
struct FolderEntry {
    std::string name;
    unsigned char type;
};

// The entries of the folder `folder` (a descriptor, O_PATH will do), without
// "." and "..". `strict` turns a failed read into an error instead of the end.
Result<std::vector<FolderEntry>> folder_entries(int folder, bool strict = true);

}  // namespace quorvane
