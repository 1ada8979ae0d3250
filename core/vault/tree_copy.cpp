/*
 * Moves a folder to a place where it has to be copied and then deleted, and removes whole trees.
 * The work goes through open folder descriptors and single names, and an item is compared by
 * device and inode with what was first seen, so a swapped item stops the work instead of being
 * followed. A move copies everything first and records each item in a tree of CopiedItem; only
 * when the copy is complete and synced does it delete from the source, guided by that record.
 * Failures before that point take the copy back, later ones leave it standing.
 */
#include "vault/tree_copy.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "vault/vault_dir.hpp"

namespace quorvane {

namespace {

// O_NOFOLLOW makes the open fail when the last name is a link, and O_DIRECTORY when it is anything
// else but a folder.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string quoted(const std::string& name) { return "\u201c" + name + "\u201d"; }

// Another program put something else (a link, above all) where an item of
// the folder was: the move stops rather than follow it.
Error swapped(const std::string& name) {
    return Error{ErrorKind::Escapes, quoted(name) +
                                         " was replaced by another program while it was being moved, so the move "
                                         "was stopped; nothing outside the vault was touched."};
}

Error holds_mount(const std::string& name) {
    return Error{ErrorKind::Other, quoted(name) +
                                       " is another mounted drive inside the folder; a folder holding a mount cannot "
                                       "be moved to another drive."};
}

// Device and inode together identify an item; an inode number alone may occur on two drives.
bool same_item(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the folder `name` in `parent`, which must still be the item `seen`.
Result<Fd> open_seen_folder(int parent, const std::string& name, const struct stat& seen) {
    Fd folder(::openat(parent, name.c_str(), kFolderFlags));
    if (!folder) {
        // These three mean the name now holds a link, holds something that is no folder, or is
        // gone, though a folder was seen there a moment ago.
        if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT) return fail(swapped(name));
        return fail(last_system_error());
    }
    struct stat now {};
    if (::fstat(folder.get(), &now) != 0) return fail(last_system_error());
    // The name may have been given to another real folder between the caller's look and the open.
    // Checking the opened descriptor settles it, since a descriptor stays with its item whatever
    // happens to the name.
    if (!same_item(now, seen)) return fail(swapped(name));
    return folder;
}

// One write may take fewer bytes than asked, so the loop moves on by what was taken: of 100 bytes
// with 60 written, the next round offers the last 40. An interrupted write is simply repeated.
Status write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(last_system_error());
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

// One item the copy read, to be removed from the source once the copy is whole.
struct CopiedItem {
    std::string name;
    // Status at the time of the copy, which remove_copied compares with what holds the name later.
    struct stat seen {};
    std::vector<CopiedItem> children;  // a folder's
};

Status copy_file(int from, int to, const std::string& name, const struct stat& seen) {
    // O_NONBLOCK matters if a pipe has taken the file's place: without it the open would wait for
    // a writer. The check for a regular file below then turns the pipe away.
    Fd source(::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!source) {
        if (errno == ELOOP || errno == ENOENT) return fail(swapped(name));
        return fail(last_system_error());
    }
    struct stat now {};
    if (::fstat(source.get(), &now) != 0) return fail(last_system_error());
    if (!same_item(now, seen) || !S_ISREG(now.st_mode)) return fail(swapped(name));
    // O_EXCL refuses a name that already exists, so nothing is overwritten. The file stays private
    // to the user until its contents are complete.
    Fd target(::openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!target) return fail(last_system_error());
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t n = ::read(source.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(last_system_error());
        }
        if (n == 0) break;
        if (auto written = write_all(target.get(), buffer.data(), static_cast<std::size_t>(n)); !written) return written;
    }
    // Permissions are set on the descriptor after the last write, so a read-only file can still be
    // filled. The mask drops the file type: 0100644 becomes 0644.
    if (::fchmod(target.get(), now.st_mode & 07777) != 0) return fail(last_system_error());
    // The source will be deleted on the strength of this copy, so its data has to reach the drive
    // first, and an error that shows only on closing counts as a failed copy.
    if (::fsync(target.get()) != 0) return fail(last_system_error());
    if (target.close_checked() != 0) return fail(last_system_error());
    return {};
}

Status copy_link(int from, int to, const std::string& name, const struct stat& seen) {
    // A link stays a link: what it names, inside or outside, is never read.
    std::string target(static_cast<std::size_t>(seen.st_size > 0 ? seen.st_size : 255) + 1, '\0');
    // The buffer is one byte longer than the link was: for a size of 12 it holds 13, so an answer
    // of 13 shows the link has changed. A reported size of 0 gets 256 bytes. readlinkat adds no
    // terminator, hence the resize to the length it returned.
    const ssize_t n = ::readlinkat(from, name.c_str(), target.data(), target.size());
    if (n < 0) return fail(errno == EINVAL || errno == ENOENT ? swapped(name) : last_system_error());
    if (static_cast<std::size_t>(n) >= target.size()) return fail(swapped(name));  // it grew: another link now
    target.resize(static_cast<std::size_t>(n));
    if (::symlinkat(target.c_str(), to, name.c_str()) != 0) return fail(last_system_error());
    return {};
}

// Copies the entries of the open folder `from` into the open, empty folder
// `to`, recording every item read in `copied`.
Status copy_contents(int from, int to, dev_t device, std::vector<CopiedItem>& copied) {
    auto entries = folder_entries(from);
    if (!entries) return fail(entries.error());
    for (const auto& entry : *entries) {
        CopiedItem item{entry.name, {}, {}};
        if (::fstatat(from, entry.name.c_str(), &item.seen, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return fail(swapped(entry.name));
            return fail(last_system_error());
        }
        const mode_t mode = item.seen.st_mode;
        if (S_ISDIR(mode)) {
            // The device is that of the moved folder and is handed down unchanged, so a mount is
            // noticed at any depth, before anything in it is read.
            if (item.seen.st_dev != device) return fail(holds_mount(entry.name));
            auto source = open_seen_folder(from, entry.name, item.seen);
            if (!source) return fail(source.error());
            // Made writable for the copy; its own permissions come last.
            if (::mkdirat(to, entry.name.c_str(), 0700) != 0) return fail(last_system_error());
            Fd target(::openat(to, entry.name.c_str(), kFolderFlags));
            if (!target) return fail(errno == ELOOP || errno == ENOTDIR || errno == ENOENT ? swapped(entry.name) : last_system_error());
            // Recursion fills the item's own children, so the record has the same shape as the
            // tree and removal can walk it the same way.
            if (auto inner = copy_contents(source->get(), target.get(), device, item.children); !inner) {
                copied.push_back(std::move(item));
                return inner;
            }
            if (::fsync(target.get()) != 0) return fail(last_system_error());
            // Comes after the contents because a folder without write permission, 0555 say, would
            // refuse new entries.
            if (::fchmod(target.get(), mode & 07777) != 0) return fail(last_system_error());
        } else if (S_ISREG(mode)) {
            if (auto done = copy_file(from, to, entry.name, item.seen); !done) return done;
        } else if (S_ISLNK(mode)) {
            if (auto done = copy_link(from, to, entry.name, item.seen); !done) return done;
        } else {
            return fail(ErrorKind::NotRegular, quoted(entry.name) +
                                                   " is a pipe, a device or a socket: the folder cannot be moved to "
                                                   "another drive with it inside.");
        }
        // An item enters the record only after its copy succeeded, a folder after everything in
        // it.
        copied.push_back(std::move(item));
    }
    return {};
}

// Removes from the open folder `folder` the items the copy read, each only
// while it is still that item; notes the first that was not.
void remove_copied(int folder, const std::vector<CopiedItem>& items, std::optional<Error>& first_problem) {
    // Only the first problem is kept, and it does not end the loop: the remaining items are still
    // removed.
    const auto problem = [&](Error error) {
        if (!first_problem) first_problem = std::move(error);
    };
    for (const auto& item : items) {
        struct stat now {};
        if (::fstatat(folder, item.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) continue;  // already gone
        // The type is compared as well, since a file system may give a deleted item's inode number
        // to a new one of another kind.
        if (!same_item(now, item.seen) || (now.st_mode & S_IFMT) != (item.seen.st_mode & S_IFMT)) {
            problem(swapped(item.name));
            continue;
        }
        if (S_ISDIR(now.st_mode)) {
            auto inner = open_seen_folder(folder, item.name, item.seen);
            if (!inner) {
                problem(inner.error());
                continue;
            }
            // Children go first, because AT_REMOVEDIR removes only an empty folder.
            remove_copied(inner->get(), item.children, first_problem);
            // Fails when the folder holds something the copy never read: it stays, with that.
            if (::unlinkat(folder, item.name.c_str(), AT_REMOVEDIR) != 0) problem(last_system_error());
        } else if (::unlinkat(folder, item.name.c_str(), 0) != 0 && errno != ENOENT) {
            problem(last_system_error());
        }
    }
}

// Empties the open folder of whatever it finds there, without a record to go by, unlike
// remove_copied. It stops at the first failure, and what was removed by then stays removed. An
// item that vanishes meanwhile counts as done.
Status remove_contents(int folder, dev_t device) {
    auto entries = folder_entries(folder);
    if (!entries) return fail(entries.error());
    for (const auto& entry : *entries) {
        struct stat st {};
        if (::fstatat(folder, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            return fail(last_system_error());
        }
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev != device) return fail(holds_mount(entry.name));
            auto inner = open_seen_folder(folder, entry.name, st);
            if (!inner) return fail(inner.error());
            if (auto removed = remove_contents(inner->get(), device); !removed) return removed;
            if (::unlinkat(folder, entry.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return fail(last_system_error());
        } else if (::unlinkat(folder, entry.name.c_str(), 0) != 0 && errno != ENOENT) {
            return fail(last_system_error());
        }
    }
    return {};
}

}  // namespace

Status remove_tree_at(int parent, const std::string& name) {
    struct stat st {};
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(last_system_error());
    // A link is no folder here, as its own status was read: the link goes and its target stays.
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(parent, name.c_str(), 0) != 0) return fail(last_system_error());
        return {};
    }
    auto folder = open_seen_folder(parent, name, st);
    if (!folder) return fail(folder.error());
    // The tree's own device is the limit, so a drive mounted inside it is not emptied.
    if (auto removed = remove_contents(folder->get(), st.st_dev); !removed) return removed;
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) return fail(last_system_error());
    return {};
}

// The steps run in a fixed order: starting before anything is made, started once the new folder
// exists and with its status, copied when the copy is complete but the source still whole. If one
// of them fails, the move ends there with the source untouched.
Status move_tree_across(int from_parent, const std::string& from_name, int to_parent, const std::string& to_name,
                        const struct stat& expected, const TreeMoveSteps& steps) {
    if (!S_ISDIR(expected.st_mode)) return fail(swapped(from_name));
    auto source = open_seen_folder(from_parent, from_name, expected);
    if (!source) return fail(source.error());
    if (steps.starting) {
        if (auto ok = steps.starting(); !ok) return ok;
    }
    // Fails when the name is taken, so the folder is never merged into an existing one.
    if (::mkdirat(to_parent, to_name.c_str(), 0700) != 0) return fail(last_system_error());
    Fd target(::openat(to_parent, to_name.c_str(), kFolderFlags));
    struct stat made {};
    if (!target || ::fstat(target.get(), &made) != 0) {
        const Error error = target ? last_system_error() : swapped(to_name);
        return fail(error);
    }
    // From here a failure before the source is touched takes back the copy.
    const auto undo_copy = [&](Error error) -> Status {
        struct stat now {};
        // The name is cleared only while it still holds the folder made above; something put there
        // since is left alone. The result of the clean-up is dropped so that the caller gets the
        // error that caused it.
        if (::fstatat(to_parent, to_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && same_item(now, made)) {
            static_cast<void>(remove_tree_at(to_parent, to_name));
        }
        return fail(std::move(error));
    };
    if (steps.started) {
        if (auto ok = steps.started(made); !ok) return undo_copy(ok.error());
    }
    std::vector<CopiedItem> copied;
    // Passing the source's device, not the target's, is what lets the copy notice mounts inside
    // the source.
    if (auto done = copy_contents(source->get(), target.get(), expected.st_dev, copied); !done) return undo_copy(done.error());
    if (::fchmod(target.get(), expected.st_mode & 07777) != 0) return undo_copy(last_system_error());
    if (::fsync(target.get()) != 0) return undo_copy(last_system_error());
    // Syncing the parent makes the new folder's own entry durable, which syncing the folder itself
    // does not promise. If the parent cannot be opened for this, the move goes on without it.
    Fd parent_sync(::openat(to_parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent_sync && ::fsync(parent_sync.get()) != 0) return undo_copy(last_system_error());
    // The source must still be where it was, as it was, before any of it goes.
    struct stat still {};
    if (::fstatat(from_parent, from_name.c_str(), &still, AT_SYMLINK_NOFOLLOW) != 0 || !same_item(still, expected)) {
        return undo_copy(swapped(from_name));
    }
    // Last point at which the move can still be called off and the copy taken back.
    if (steps.copied) {
        if (auto ok = steps.copied(); !ok) return undo_copy(ok.error());
    }

    std::optional<Error> problem;
    // From here on nothing is undone, because the copy may already be the only place that holds an
    // item. A problem is reported with its own kind and with both names, so the user knows where
    // the rest is.
    remove_copied(source->get(), copied, problem);
    // The source folder itself goes only if everything in it went; an entry added during the move
    // keeps it from being removed and is reported.
    if (!problem && ::unlinkat(from_parent, from_name.c_str(), AT_REMOVEDIR) != 0) problem = last_system_error();
    if (problem) {
        return fail(problem->kind, "The folder was copied whole to " + quoted(to_name) + ", but part of it stayed in " +
                                       quoted(from_name) + ": " + problem->message);
    }
    return {};
}

}  // namespace quorvane
