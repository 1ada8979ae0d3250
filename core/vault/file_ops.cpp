#include "vault/file_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "vault/paths.hpp"
#include "vault/temp_files.hpp"
#include "vault/tree_copy.hpp"
#include "base/utf8.hpp"
#include "vault/vault_dir.hpp"

namespace quorvane {

namespace {

Status write_all_at(int fd, std::string_view content, off_t offset) {
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = offset >= 0 ? ::pwrite(fd, data, left, offset) : ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(last_system_error());
        }
        data += n;
        left -= static_cast<std::size_t>(n);
        if (offset >= 0) offset += n;
    }
    return {};
}

void sync_folder(int folder) {
    Fd dir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
}

// An open with O_NOFOLLOW that met a link: one swapped in for the item since
// it was looked at, which is never followed.
Error nofollow_error(int code) {
    if (code == ELOOP) return system_error(code, ErrorKind::Escapes);
    return system_error(code);
}

// A hidden temporary file beside a target, removed again unless kept: the
// new text is written and synced here before it takes the target's name.
class TempFile {
public:
    // Fails as the first refused creation did (a permission error in a folder we may not write).
    static Result<std::unique_ptr<TempFile>> beside(int folder, const std::string& name) {
        auto temp = std::make_unique<TempFile>(folder);
        for (int attempt = 0; attempt < 100 && !temp->fd_; ++attempt) {
            temp->name_ = temp_name_for(name);
            temp->fd_.adopt(::openat(folder, temp->name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (!temp->fd_ && errno != EEXIST) return fail(last_system_error());
        }
        // Every name tried was taken: our own temporary names, not the user's item.
        if (!temp->fd_) return fail(system_error(EEXIST, ErrorKind::Other));
        return temp;
    }
    explicit TempFile(int folder) : folder_(folder) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        fd_.reset();
        if (!kept_) ::unlinkat(folder_, name_.c_str(), 0);
    }

    int fd() const { return fd_.get(); }
    const std::string& name() const { return name_; }

    // Writes everything, syncs and closes; any failure is the system's text.
    Status write_synced(std::string_view content) {
        if (auto written = write_all_at(fd_.get(), content, -1); !written) return written;
        if (::fsync(fd_.get()) != 0) return fail(last_system_error());
        if (fd_.close_checked() != 0) return fail(last_system_error());
        return {};
    }

    // The file now lives under another name (renamed or linked): nothing to remove.
    void keep() { kept_ = true; }

private:
    int folder_;  // borrowed: the caller's folder outlives this
    Fd fd_;
    std::string name_;
    bool kept_ = false;
};

// Overwrites the file's bytes where they are, then cuts it to the new length
// and syncs. Not atomic (a crash can leave a mix of old and new text), so it
// serves only where replacing the file would do harm or cannot be done.
Status write_in_place(int folder, const std::string& name, std::string_view content) {
    Fd fd(::openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return fail(nofollow_error(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(last_system_error());
    if (!S_ISREG(st.st_mode)) return fail(ErrorKind::NotRegular, kNotRegularFile);
    if (auto written = write_all_at(fd.get(), content, 0); !written) return written;
    if (::ftruncate(fd.get(), static_cast<off_t>(content.size())) != 0) return fail(last_system_error());
    if (::fsync(fd.get()) != 0) return fail(last_system_error());
    if (fd.close_checked() != 0) return fail(last_system_error());
    return {};
}

// Puts the written temporary file in place of `name`, which must exist: the
// two are swapped in one step and the old file, now under the temporary
// name, goes with the temporary file. ENOENT when nothing is at `name`.
Status exchange_into_place(int folder, TempFile& temp, const std::string& name) {
    if (::renameat2(folder, temp.name().c_str(), folder, name.c_str(), RENAME_EXCHANGE) == 0) {
        struct stat swapped {};
        if (::fstatat(folder, temp.name().c_str(), &swapped, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(swapped.st_mode)) {
            // A folder took the name since it was looked at: put it back.
            ::renameat2(folder, temp.name().c_str(), folder, name.c_str(), RENAME_EXCHANGE);
            return fail(system_error(ENOENT));
        }
        return {};  // the old file is removed with the temporary name
    }
    if (errno != EINVAL) return fail(last_system_error());
    // No exchange on this file system: look once more, then rename over it.
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) {
        return fail(system_error(ENOENT));
    }
    if (::renameat(folder, temp.name().c_str(), folder, name.c_str()) != 0) return fail(last_system_error());
    temp.keep();
    return {};
}

// Writes `content` as the file `name` in `folder`, choosing how (see each branch).
Status write_file_at(int folder, const std::string& name, std::string_view content, WriteMode mode) {
    const bool replace_only = mode == WriteMode::ReplaceOnly;
    struct stat existing {};
    const bool exists = ::fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (replace_only && (!exists || S_ISDIR(existing.st_mode))) return fail(system_error(ENOENT));
    if (exists) {
        if (S_ISDIR(existing.st_mode)) return fail(system_error(EISDIR));
        if (!S_ISREG(existing.st_mode)) return fail(ErrorKind::NotRegular, kNotRegularFile);
        // Replacing the file would ignore its own permissions: a read-only note stays as it is.
        if (::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0) return fail(last_system_error());
        // Replacing a file that has other names would split them from it: write in place.
        if (existing.st_nlink > 1) return write_in_place(folder, name, content);
    }
    auto temp = TempFile::beside(folder, name);
    if (!temp) {
        // A writable note in a folder we may not write: no temporary file can be made, but the note can be saved.
        if (exists && temp.error().kind == ErrorKind::Permission) return write_in_place(folder, name, content);
        return fail(temp.error());
    }
    if (exists) {
        // Keep the note's permissions and, where allowed, its owner.
        ::fchmod((*temp)->fd(), existing.st_mode & 07777);
        if (::fchown((*temp)->fd(), existing.st_uid, existing.st_gid) != 0) { /* not ours to change */ }
    }
    if (auto written = (*temp)->write_synced(content); !written) return written;
    if (replace_only) {
        if (auto placed = exchange_into_place(folder, **temp, name); !placed) return placed;
    } else {
        if (::renameat(folder, (*temp)->name().c_str(), folder, name.c_str()) != 0) return fail(last_system_error());
        (*temp)->keep();
    }
    sync_folder(folder);
    return {};
}

Result<VaultDir> vault_dir_of(const VaultState& state) {
    auto root = state.root_of();
    if (!root) return fail(root.error());
    return VaultDir::open(*root);
}

}  // namespace

Status read_text_into(const VaultDir& dir, std::string_view path, std::string& text, struct stat* status) {
    text.clear();
    // Without blocking: opening a named pipe would otherwise wait for a writer.
    auto fd = dir.open_item(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd) return fail(fd.error());
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) return fail(last_system_error());
    if (S_ISDIR(st.st_mode)) return fail(system_error(EISDIR));
    if (!S_ISREG(st.st_mode)) return fail(ErrorKind::NotRegular, kNotRegularFile);
    if (st.st_size > static_cast<off_t>(kMaxTextBytes)) return fail(ErrorKind::TooLarge, kFileTooLarge);
    // Room for one byte more than the size says, so a file of the size it
    // claims is read in one call and its end seen in the next.
    text.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            // The file grew while it was read.
            if (got > kMaxTextBytes) return fail(ErrorKind::TooLarge, kFileTooLarge);
            text.resize(std::min(text.size() * 2, kMaxTextBytes + 1));
        }
        const ssize_t n = ::read(fd->get(), text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(last_system_error());
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        // A regular file that gave less than asked, and as much as its size, is at its end.
        if (got < text.size() && got == static_cast<std::size_t>(st.st_size)) break;
    }
    text.resize(got);
    if (got > kMaxTextBytes) return fail(ErrorKind::TooLarge, kFileTooLarge);
    if (!is_valid_utf8(text)) return fail(kNotUtf8);
    if (status) *status = st;
    return {};
}

Result<std::string> read_file(const VaultState& state, std::string_view path) {
    auto dir = vault_dir_of(state);
    if (!dir) return fail(dir.error());
    std::string text;
    if (auto read = read_text_into(*dir, path, text); !read) return fail(read.error());
    return text;
}

std::string no_longer_on_disk(std::string_view path) {
    const auto slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return "\u201c" + std::string(name) + "\u201d is no longer on disk: another program moved or deleted it.";
}

Result<WriteResult> write_file(const VaultState& state, std::string_view path, std::string_view content, WriteMode mode) {
    const bool replace_only = mode == WriteMode::ReplaceOnly;
    // Whatever says "nothing there" while replacing only is told as the note having gone.
    const auto gone_or = [&](Error error) {
        if (replace_only && error.kind == ErrorKind::NotFound) return Error{ErrorKind::NotFound, no_longer_on_disk(path)};
        return error;
    };
    auto dir = vault_dir_of(state);
    if (!dir) return fail(dir.error());
    auto lex = dir->lexical(path);
    if (!lex) return fail(lex.error());
    if (lex->empty()) return fail(system_error(EISDIR));
    if (!replace_only) {
        if (auto made = dir->make_folders(lex->parent_path().native()); !made) return fail(made.error());
    }
    auto place = dir->target(lex->native());
    if (!place) return fail(gone_or(place.error()));
    if (place->is_root()) return fail(system_error(EISDIR));
    struct stat st {};
    const bool created = ::fstatat(place->folder.get(), place->name.c_str(), &st, 0) != 0;
    if (auto written = write_file_at(place->folder.get(), place->name, content, mode); !written) {
        return fail(gone_or(written.error()));
    }
    remove_stale_temps_once(place->folder.get(), (dir->real_root() / place->real_rel.parent_path()).native());
    return WriteResult{created};
}

Result<WriteResult> create_file(const VaultState& state, std::string_view path, std::string_view content) {
    auto dir = vault_dir_of(state);
    if (!dir) return fail(dir.error());
    auto lex = dir->lexical(path);
    if (!lex) return fail(lex.error());
    if (lex->empty()) return fail(ErrorKind::Exists, kAlreadyExists);
    // A name already taken (even by a dangling link) fails before any folder is made.
    if (auto early = dir->entry(lex->native()); early) {
        struct stat st {};
        if (::fstatat(early->folder.get(), early->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return fail(ErrorKind::Exists, kAlreadyExists);
    }
    WriteResult result{true};
    if (auto made = dir->make_folders(lex->parent_path().native(), &result.made_folders); !made) return fail(made.error());
    auto place = dir->entry(lex->native());
    if (!place) return fail(place.error());
    const int folder = place->folder.get();

    // Write a temporary file, then link it in under the real name: linkat()
    // refuses an existing name, so the check and the creation are one step.
    auto temp = TempFile::beside(folder, place->name);
    if (!temp) return fail(temp.error());
    if (auto written = (*temp)->write_synced(content); !written) return fail(written.error());
    if (::linkat(folder, (*temp)->name().c_str(), folder, place->name.c_str(), 0) != 0) {
        const int code = errno;
        if (code == EEXIST) return fail(ErrorKind::Exists, kAlreadyExists);
        if (code != EPERM && code != ENOTSUP) return fail(system_error(code));
        // No hard links on this file system: an exclusive open still never
        // replaces anything, though a reader may see the text arrive.
        Fd direct(::openat(folder, place->name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!direct) return fail(errno == EEXIST ? Error{ErrorKind::Exists, kAlreadyExists} : last_system_error());
        if (auto st_direct = write_all_at(direct.get(), content, -1); !st_direct) return fail(st_direct.error());
        if (::fsync(direct.get()) != 0) return fail(last_system_error());
        return result;
    }
    sync_folder(folder);
    remove_stale_temps_once(folder, (dir->real_root() / place->real_rel.parent_path()).native());
    return result;
}

Status delete_path(const VaultState& state, std::string_view path) {
    auto dir = vault_dir_of(state);
    if (!dir) return fail(dir.error());
    auto place = dir->entry(path);
    if (!place) return fail(place.error());
    if (place->is_root()) return fail(kRootNotDeletable);
    // The item itself: a link is removed, never what it points to.
    struct stat st {};
    if (::fstatat(place->folder.get(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(last_system_error());
    if (S_ISDIR(st.st_mode)) return remove_tree_at(place->folder.get(), place->name);
    if (::unlinkat(place->folder.get(), place->name.c_str(), 0) != 0) return fail(last_system_error());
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
int rename_no_replace(int from_folder, const std::string& from, int to_folder, const std::string& to) {
    const int rc = ::renameat2(from_folder, from.c_str(), to_folder, to.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL) {
        struct stat st {};
        if (::fstatat(to_folder, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            errno = EEXIST;
            return -1;
        }
        return ::renameat(from_folder, from.c_str(), to_folder, to.c_str());
    }
    return rc;
}

bool exists_at(const Place& place) {
    struct stat st {};
    return ::fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

Result<std::string> move_path(const VaultState& state, std::string_view from, std::string_view to,
                              const TreeMoveSteps& steps) {
    const std::string source_text = clean_move_arg(from);
    const std::string destination_text = clean_move_arg(to);
    if (source_text.empty() || destination_text.empty()) return fail(kMoveArgsRequired);
    if (source_text == destination_text) return destination_text;

    auto dir = vault_dir_of(state);
    if (!dir) return fail(dir.error());
    auto source_lex = dir->lexical(source_text);
    if (!source_lex) return fail(source_lex.error());
    auto destination_lex = dir->lexical(destination_text);
    if (!destination_lex) return fail(destination_lex.error());
    if (source_lex->empty()) return fail(kRootNotMovable);

    auto source = dir->entry(source_lex->native());
    if (!source) {
        return fail(source.error().kind == ErrorKind::Escapes ? source.error()
                                                              : Error{ErrorKind::NotFound, kSourceNotFound});
    }
    struct stat source_st {};
    if (::fstatat(source->folder.get(), source->name.c_str(), &source_st, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(ErrorKind::NotFound, kSourceNotFound);
    }
    if (auto early = dir->entry(destination_lex->native()); early && exists_at(*early)) {
        return fail(ErrorKind::Exists, kDestinationExists);
    } else if (!early && early.error().kind == ErrorKind::Escapes) {
        return fail(early.error());
    }
    if (within(*destination_lex, *source_lex)) return fail(kMoveIntoItself);
    if (auto made = dir->make_folders(destination_lex->parent_path().native()); !made) return fail(made.error());
    auto destination = dir->entry(destination_lex->native());
    if (!destination) return fail(destination.error());
    if (exists_at(*destination)) return fail(ErrorKind::Exists, kDestinationExists);
    // Links can put the destination inside the source where the paths do not show it.
    if (within(destination->real_rel, source->real_rel)) return fail(kMoveIntoItself);

    if (rename_no_replace(source->folder.get(), source->name, destination->folder.get(), destination->name) == 0) {
        return destination_text;
    }
    const int code = errno;
    if (code == EEXIST) return fail(ErrorKind::Exists, kDestinationExists);
    if (code == EXDEV && S_ISDIR(source_st.st_mode)) {
        // Both folders must still be inside the vault when the copy is whole,
        // before the source is touched: another program may have moved one out.
        TreeMoveSteps checked = steps;
        checked.copied = [&]() -> Status {
            for (const int folder : {source->folder.get(), destination->folder.get()}) {
                auto real = descriptor_path(folder);
                if (!real || !within(*real, dir->real_root())) return fail(ErrorKind::Escapes, kPathEscapes);
            }
            return steps.copied ? steps.copied() : Status{};
        };
        if (auto moved = move_tree_across(source->folder.get(), source->name, destination->folder.get(), destination->name,
                                          source_st, checked);
            !moved) {
            return fail(moved.error());
        }
        return destination_text;
    }
    // A rename that could not refuse to replace finds a folder with items
    // already at the destination.
    if (code == ENOTEMPTY) return fail(system_error(code, ErrorKind::Exists));
    return fail(system_error(code));
}

}  // namespace quorvane
