#include "vault/file_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "vault/file_stamps.hpp"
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

// Whether an unnamed file can be given a name here: linkat through
// /proc/self/fd needs /proc (AT_EMPTY_PATH would need a privilege).
bool can_link_unnamed() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// The new text on its way to the target: an unnamed file in the target's
// folder (O_TMPFILE) where the file system allows, so a writer killed while
// writing leaves nothing behind; else one named ".quorvane-tmp-…". Removed
// again unless kept.
class TempFile {
public:
    // Fails as the first refused creation did (a permission error in a folder we may not write).
    static Result<std::unique_ptr<TempFile>> beside(int folder) {
        auto temp = std::make_unique<TempFile>(folder);
        if (can_link_unnamed()) {
            temp->fd_.adopt(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
            if (temp->fd_) return temp;
            // Only a file system without unnamed files goes on to a named one.
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(last_system_error());
        }
        for (int attempt = 0; attempt < 100 && !temp->fd_; ++attempt) {
            temp->name_ = temp_name();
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
        if (!kept_ && !name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
    }

    int fd() const { return fd_.get(); }
    bool unnamed() const { return name_.empty(); }

    // Writes everything and syncs; the file stays open, to be linked or stamped.
    Status write_synced(std::string_view content) {
        if (auto written = write_all_at(fd_.get(), content, -1); !written) return written;
        if (::fsync(fd_.get()) != 0) return fail(last_system_error());
        return {};
    }

    // Gives an unnamed file `name` in the folder (never replacing anything:
    // EEXIST when taken); a named one is linked there beside its own name.
    int link_as(const std::string& name) {
        if (unnamed()) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
            return ::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW);
        }
        return ::linkat(folder_, name_.c_str(), folder_, name.c_str(), 0);
    }

    // A name for the file until it is renamed into place: unnamed files get one
    // only now, for the moment it takes.
    Result<std::string> name_for_rename() {
        if (!unnamed()) return name_;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = temp_name();
            if (link_as(name) == 0) {
                name_ = std::move(name);
                return name_;
            }
            if (errno != EEXIST) return fail(last_system_error());
        }
        return fail(ErrorKind::Other, system_error_text(EEXIST));
    }

    Status close() {
        if (fd_.close_checked() != 0) return fail(last_system_error());
        return {};
    }

    // The file now lives under another name (renamed or linked): nothing to remove.
    void keep() { kept_ = true; }
    // What is under our name now (after an exchange, the old file) goes with us.
    void forget_name() { name_.clear(); }

private:
    int folder_;  // borrowed: the caller's folder outlives this
    Fd fd_;
    std::string name_;
    bool kept_ = false;
};

// Whether the file open as `fd`, or at `name` in `folder`, is still the one
// the caller saw (no stamp expected: any is).
bool stamp_holds(const WriteOptions& options, const struct stat& st) {
    if (!options.expect_stamp) return true;
    const auto now = stamp_text(st);
    return now && same_text_stamp(*now, *options.expect_stamp);
}

bool stamp_holds_at(const WriteOptions& options, int folder, const std::string& name) {
    if (!options.expect_stamp) return true;
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && stamp_holds(options, st);
}

Status read_all_at(int fd, std::string& text, std::size_t size) {
    text.resize(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, text.data() + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(last_system_error());
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return {};
}

// Overwrites the file's bytes where they are: only where replacing the file
// would do harm (other hard links) or cannot be done (a folder we may not
// write). It never leaves a torn note: the old text is read first, the new
// length is reserved before the first byte (a full disk fails there, having
// changed nothing), the caller's `before_in_place` keeps the old text safe
// elsewhere, and a write that still fails puts the old text back.
Status write_in_place(int folder, const std::string& name, std::string_view content, const WriteOptions& options,
                      std::string& stamp) {
    Fd fd(::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return fail(nofollow_error(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(last_system_error());
    if (!S_ISREG(st.st_mode)) return fail(ErrorKind::NotRegular, kNotRegularFile);
    if (!stamp_holds(options, st)) return fail(changed_on_disk(options.path));
    if (st.st_size > static_cast<off_t>(kMaxTextBytes)) return fail(ErrorKind::TooLarge, kFileTooLarge);
    std::string old;
    if (auto read = read_all_at(fd.get(), old, static_cast<std::size_t>(st.st_size)); !read) return read;
    if (!content.empty() && ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(content.size())) != 0) {
        // A file system that cannot reserve goes on unreserved: the old text is still put back on failure.
        if (errno != EOPNOTSUPP && errno != ENOSYS) return fail(last_system_error());
    }
    if (options.before_in_place) options.before_in_place();
    const auto put_back = [&] {
        static_cast<void>(write_all_at(fd.get(), old, 0));
        static_cast<void>(::ftruncate(fd.get(), static_cast<off_t>(old.size())));
        static_cast<void>(::fsync(fd.get()));
    };
    Status written = write_all_at(fd.get(), content, 0);
    if (written && ::ftruncate(fd.get(), static_cast<off_t>(content.size())) != 0) written = fail(last_system_error());
    if (written && ::fsync(fd.get()) != 0) written = fail(last_system_error());
    if (!written) {
        put_back();
        return written;
    }
    struct stat now {};
    if (::fstat(fd.get(), &now) == 0) stamp = stamp_text(now).value_or("");
    if (fd.close_checked() != 0) return fail(last_system_error());
    return {};
}

// Puts the written temporary file in place of `name`, which must exist: the
// two are swapped in one step and the old file, now under the temporary
// name, goes with the temporary file. ENOENT when nothing is at `name`. The
// file swapped out is looked at once more: one that another program changed
// between the last look and the swap is put back.
Status exchange_into_place(int folder, TempFile& temp, const std::string& temp_name, const std::string& name,
                           const struct stat& ours, const WriteOptions& options) {
    if (::renameat2(folder, temp_name.c_str(), folder, name.c_str(), RENAME_EXCHANGE) == 0) {
        struct stat swapped {};
        const bool looked = ::fstatat(folder, temp_name.c_str(), &swapped, AT_SYMLINK_NOFOLLOW) == 0;
        const bool folder_came = looked && S_ISDIR(swapped.st_mode);
        if (folder_came || (looked && !stamp_holds(options, swapped))) {
            // Swapped back only while the name still holds our file.
            struct stat there {};
            if (::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                ours.st_ino == there.st_ino && ours.st_dev == there.st_dev) {
                ::renameat2(folder, temp_name.c_str(), folder, name.c_str(), RENAME_EXCHANGE);
            } else {
                temp.forget_name();  // what is under the temporary name now is not ours to remove
            }
            return fail(folder_came ? system_error(ENOENT) : changed_on_disk(options.path));
        }
        return {};  // the old file is removed with the temporary name
    }
    if (errno != EINVAL) return fail(last_system_error());
    // No exchange on this file system: look once more, then rename over it.
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) {
        return fail(system_error(ENOENT));
    }
    if (!stamp_holds(options, st)) return fail(changed_on_disk(options.path));
    if (::renameat(folder, temp_name.c_str(), folder, name.c_str()) != 0) return fail(last_system_error());
    temp.keep();
    return {};
}

// Writes `content` as the file `name` in `folder`, choosing how (see each
// branch); `stamp` receives the written file's stamp.
Status write_file_at(int folder, const std::string& name, std::string_view content, const WriteOptions& options,
                     std::string& stamp) {
    const bool replace_only = options.mode == WriteMode::ReplaceOnly;
    struct stat existing {};
    const bool exists = ::fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (replace_only && (!exists || S_ISDIR(existing.st_mode))) return fail(system_error(ENOENT));
    if (exists) {
        if (S_ISDIR(existing.st_mode)) return fail(system_error(EISDIR));
        if (!S_ISREG(existing.st_mode)) return fail(ErrorKind::NotRegular, kNotRegularFile);
        if (!stamp_holds(options, existing)) return fail(changed_on_disk(options.path));
        // Replacing the file would ignore its own permissions: a read-only note stays as it is.
        if (::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0) return fail(last_system_error());
        // Replacing a file that has other names would split them from it: write in place.
        if (existing.st_nlink > 1) return write_in_place(folder, name, content, options, stamp);
    } else if (options.expect_stamp) {
        return fail(changed_on_disk(options.path));
    }
    auto temp = TempFile::beside(folder);
    if (!temp) {
        // A writable note in a folder we may not write: no temporary file can be made, but the note can be saved.
        if (exists && temp.error().kind == ErrorKind::Permission) {
            return write_in_place(folder, name, content, options, stamp);
        }
        return fail(temp.error());
    }
    if (exists) {
        // Keep the note's permissions and, where allowed, its owner.
        ::fchmod((*temp)->fd(), existing.st_mode & 07777);
        if (::fchown((*temp)->fd(), existing.st_uid, existing.st_gid) != 0) { /* not ours to change */ }
    }
    if (auto written = (*temp)->write_synced(content); !written) return written;
    struct stat made {};
    if (::fstat((*temp)->fd(), &made) != 0) return fail(last_system_error());
    stamp = stamp_text(made).value_or("");
    if (!exists && !replace_only && (*temp)->unnamed()) {
        // A new file: named straight into place, refused when another program made one meanwhile.
        if ((*temp)->link_as(name) != 0) {
            if (errno != EEXIST) return fail(last_system_error());
            return fail(options.expect_stamp ? changed_on_disk(options.path) : Error{ErrorKind::Exists, kAlreadyExists});
        }
        if (auto closed = (*temp)->close(); !closed) return closed;
        sync_folder(folder);
        return {};
    }
    auto temp_name = (*temp)->name_for_rename();
    if (!temp_name) return fail(temp_name.error());
    if (auto closed = (*temp)->close(); !closed) return closed;
    if (replace_only) {
        if (auto placed = exchange_into_place(folder, **temp, *temp_name, name, made, options); !placed) return placed;
    } else {
        if (!stamp_holds_at(options, folder, name)) return fail(changed_on_disk(options.path));
        if (::renameat(folder, temp_name->c_str(), folder, name.c_str()) != 0) return fail(last_system_error());
        (*temp)->keep();
    }
    sync_folder(folder);
    return {};
}

// Innermost first; a folder something else has put an item in meanwhile stays.
void remove_made_folders(const VaultDir& dir, const std::vector<std::string>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        if (auto folder = dir.entry(*it)) ::unlinkat(folder->folder.get(), folder->name.c_str(), AT_REMOVEDIR);
    }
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

Result<StampedText> read_file_stamped(const VaultState& state, std::string_view path) {
    auto dir = vault_dir_of(state);
    if (!dir) return fail(dir.error());
    StampedText answer;
    struct stat st {};
    if (auto read = read_text_into(*dir, path, answer.text, &st); !read) return fail(read.error());
    answer.stamp = stamp_text(st).value_or("");
    return answer;
}

Error changed_on_disk(std::string_view path) {
    const auto slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return Error{ErrorKind::ChangedOnDisk, "\u201c" + std::string(name) +
                                               "\u201d changed on disk since it was last read: nothing was written."};
}

std::string no_longer_on_disk(std::string_view path) {
    const auto slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return "\u201c" + std::string(name) + "\u201d is no longer on disk: another program moved or deleted it.";
}

Result<WriteResult> write_file(const VaultState& state, std::string_view path, std::string_view content, WriteMode mode) {
    WriteOptions options;
    options.mode = mode;
    return write_file(state, path, content, options);
}

Result<WriteResult> write_file(const VaultState& state, std::string_view path, std::string_view content,
                               WriteOptions options) {
    const bool replace_only = options.mode == WriteMode::ReplaceOnly;
    options.path = path;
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
    std::vector<std::string> made;
    // Folders this write made for a file it then could not write go again (only while empty).
    const auto undo_folders = [&] { remove_made_folders(*dir, made); };
    if (!replace_only) {
        if (auto folders = dir->make_folders(lex->parent_path().native(), &made); !folders) {
            undo_folders();
            return fail(folders.error());
        }
    }
    auto place = dir->target(lex->native());
    if (!place) {
        undo_folders();
        return fail(gone_or(place.error()));
    }
    if (place->is_root()) return fail(system_error(EISDIR));
    struct stat st {};
    const bool created = ::fstatat(place->folder.get(), place->name.c_str(), &st, 0) != 0;
    std::string stamp;
    if (auto written = write_file_at(place->folder.get(), place->name, content, options, stamp); !written) {
        place->folder.reset();  // the folder it names may be one to remove
        undo_folders();
        return fail(gone_or(written.error()));
    }
    remove_stale_temps_once(place->folder.get(), (dir->real_root() / place->real_rel.parent_path()).native());
    return WriteResult{created, std::move(stamp)};
}

namespace {

// How many notes replace_texts holds open at once: bounded descriptors, and
// a run large enough that syncing it together pays.
constexpr std::size_t kReplaceRun = 64;
constexpr unsigned kSyncThreads = 8;

// One note of a run: its folder, the temporary file holding the new text
// (none: write_file writes it in its turn) and, once named, its name.
struct Prepared {
    std::optional<Place> place;
    std::unique_ptr<TempFile> temp;
    std::string temp_name;
    std::string stamp;
};

// Calls `sync(i)` for every i below `count` on a few threads at once.
Status sync_in_parallel(std::size_t count, const std::function<bool(std::size_t)>& sync) {
    std::atomic<std::size_t> next{0};
    std::atomic<int> failed{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            if (!sync(i)) {
                int expected = 0;
                failed.compare_exchange_strong(expected, errno ? errno : EIO);
            }
        }
    };
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(kSyncThreads, count));
    std::vector<std::thread> pool;
    pool.reserve(threads > 0 ? threads - 1 : 0);
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& thread : pool) thread.join();
    if (failed.load() != 0) return fail(system_error(failed.load()));
    return {};
}

// Writes note `path`'s new text into a temporary file beside it, not yet
// synced; leaves `prepared.temp` empty where write_file must do the work.
Status prepare_replacement(const VaultDir& dir, std::string_view path, std::string_view text, Prepared& prepared) {
    auto lex = dir.lexical(path);
    if (!lex) return fail(lex.error());
    if (lex->empty()) return fail(system_error(EISDIR));
    auto place = dir.target(lex->native());
    if (!place) return {};  // write_file says why, in its turn
    if (place->is_root()) return fail(system_error(EISDIR));
    struct stat existing {};
    const int folder = place->folder.get();
    if (::fstatat(folder, place->name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(existing.st_mode) ||
        existing.st_nlink > 1 || ::faccessat(folder, place->name.c_str(), W_OK, AT_EACCESS) != 0) {
        return {};
    }
    prepared.place = std::move(*place);
    auto temp = TempFile::beside(prepared.place->folder.get());
    if (!temp) {
        if (temp.error().kind == ErrorKind::Permission) {
            prepared.place.reset();
            return {};
        }
        return fail(temp.error());
    }
    ::fchmod((*temp)->fd(), existing.st_mode & 07777);
    if (::fchown((*temp)->fd(), existing.st_uid, existing.st_gid) != 0) { /* not ours to change */ }
    if (auto written = write_all_at((*temp)->fd(), text, -1); !written) return written;
    // Start the writing now; the run's sync then only waits for it.
    ::sync_file_range((*temp)->fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
    prepared.temp = std::move(*temp);
    return {};
}

}  // namespace

Result<std::vector<std::string>> replace_texts(const VaultState& state, const std::vector<NoteReplacement>& notes,
                                               const std::function<void(std::size_t)>& before_place,
                                               std::size_t& placed,
                                               std::vector<std::size_t>* changed_meanwhile) {
    placed = 0;
    std::vector<std::string> stamps;
    stamps.reserve(notes.size());
    const auto leave_as_is = [&](std::size_t i) {
        if (changed_meanwhile) changed_meanwhile->push_back(i);
        stamps.emplace_back();
        ++placed;
    };
    auto dir = vault_dir_of(state);
    if (!dir) return fail(dir.error());
    for (std::size_t start = 0; start < notes.size(); start += kReplaceRun) {
        const std::size_t end = std::min(notes.size(), start + kReplaceRun);
        std::vector<Prepared> run(end - start);
        for (std::size_t i = start; i < end; ++i) {
            if (auto ready = prepare_replacement(*dir, notes[i].path, notes[i].text, run[i - start]); !ready) {
                return fail(ready.error());
            }
        }
        if (auto synced = sync_in_parallel(run.size(), [&](std::size_t i) {
                return !run[i].temp || ::fsync(run[i].temp->fd()) == 0;
            });
            !synced) {
            return fail(synced.error());
        }
        std::map<std::string, int> folders;  // by real folder, each synced once after the run
        for (std::size_t i = start; i < end; ++i) {
            Prepared& note = run[i - start];
            if (before_place) before_place(i);
            const std::string_view expected = notes[i].expect_stamp;
            if (!note.temp) {
                WriteOptions options;
                if (!expected.empty()) options.expect_stamp = std::string(expected);
                auto wrote = write_file(state, notes[i].path, notes[i].text, options);
                if (!wrote && wrote.error().kind == ErrorKind::ChangedOnDisk) {
                    leave_as_is(i);
                    continue;
                }
                if (!wrote) return fail(wrote.error());
                stamps.push_back(std::move(wrote->stamp));
                ++placed;
                continue;
            }
            const int folder = note.place->folder.get();
            if (!expected.empty()) {
                // Checked as late as can be: the rename follows at once.
                struct stat now {};
                if (::fstatat(folder, note.place->name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
                    stamp_text(now).value_or("") != expected) {
                    leave_as_is(i);
                    continue;  // the unnamed temporary goes with it
                }
            }
            struct stat made {};
            if (::fstat(note.temp->fd(), &made) == 0) note.stamp = stamp_text(made).value_or("");
            // An unnamed file gets a name only for the moment the rename takes, so a kill leaves none.
            auto name = note.temp->name_for_rename();
            if (!name) return fail(name.error());
            note.temp_name = std::move(*name);
            if (auto closed = note.temp->close(); !closed) return fail(closed.error());
            if (::renameat(folder, note.temp_name.c_str(), folder, note.place->name.c_str()) != 0) {
                return fail(last_system_error());
            }
            note.temp->keep();
            folders.emplace(note.place->real_rel.parent_path().native(), folder);
            stamps.push_back(std::move(note.stamp));
            ++placed;
        }
        std::vector<int> to_sync;
        to_sync.reserve(folders.size());
        for (const auto& entry : folders) to_sync.push_back(entry.second);
        static_cast<void>(sync_in_parallel(to_sync.size(), [&](std::size_t i) {
            sync_folder(to_sync[i]);
            return true;
        }));
        for (auto& [real, folder] : folders) remove_stale_temps_once(folder, (dir->real_root() / real).native());
    }
    return stamps;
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
    std::vector<std::string> made;
    // Whatever fails from here takes away the folders this call made.
    const auto failed = [&](Error error) {
        remove_made_folders(*dir, made);
        return fail(std::move(error));
    };
    if (auto folders = dir->make_folders(lex->parent_path().native(), &made); !folders) return failed(folders.error());
    auto place = dir->entry(lex->native());
    if (!place) return failed(place.error());
    const int folder = place->folder.get();

    // Write the text into a file without a name (or a temporary one), then
    // link it in under the real name: linkat() refuses an existing name, so
    // the check and the creation are one step.
    auto temp = TempFile::beside(folder);
    if (!temp) return failed(temp.error());
    if (auto written = (*temp)->write_synced(content); !written) return failed(written.error());
    if ((*temp)->link_as(place->name) != 0) {
        const int code = errno;
        if (code == EEXIST) return failed(Error{ErrorKind::Exists, kAlreadyExists});
        if (code != EPERM && code != ENOTSUP) return failed(system_error(code));
        // No hard links on this file system: an exclusive open still never
        // replaces anything, though a reader may see the text arrive.
        Fd direct(::openat(folder, place->name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!direct) return failed(errno == EEXIST ? Error{ErrorKind::Exists, kAlreadyExists} : last_system_error());
        if (auto st_direct = write_all_at(direct.get(), content, -1); !st_direct) {
            direct.reset();
            ::unlinkat(folder, place->name.c_str(), 0);
            return failed(st_direct.error());
        }
        if (::fsync(direct.get()) != 0) return fail(last_system_error());
        return WriteResult{true, {}, std::move(made)};
    }
    if (auto closed = (*temp)->close(); !closed) return fail(closed.error());
    sync_folder(folder);
    remove_stale_temps_once(folder, (dir->real_root() / place->real_rel.parent_path()).native());
    return WriteResult{true, {}, std::move(made)};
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
