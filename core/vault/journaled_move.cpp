/*
 * Moves or renames an item in the vault together with the links that name it, keeping a record on
 * disk so that an interrupted run can be finished or undone. move_with_links first settles a
 * record left by an earlier run, then plans the new note texts, records old and new, writes the
 * notes and moves the item last. During a copy to another drive the record's phase advances, and
 * recover weighs that phase against what is on disk to go forward or back. The record must be
 * written before the changes it covers and removed after them.
 */
#include "vault/journaled_move.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <unordered_map>

#include "vault/file_ops.hpp"
#include "vault/paths.hpp"
#include "vault/task_progress.hpp"
#include "vault/temp_files.hpp"
#include "vault/tree_copy.hpp"
#include "vault/vault_dir.hpp"

namespace quorvane {

namespace {

// Drops leading slashes, then turns backslashes into slashes: "//notes\a.md" becomes "notes/a.md".
// Text made of slashes alone comes back empty, which move_with_links refuses.
std::string clean_arg(std::string_view text) {
    const auto first = text.find_first_not_of('/');
    std::string cleaned(first == std::string_view::npos ? std::string_view{} : text.substr(first));
    for (char& c : cleaned) {
        if (c == '\\') c = '/';
    }
    return cleaned;
}

// The view points into the argument, so it must not outlive it. An item at the top of the vault
// has an empty parent.
std::string_view parent_of(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

std::string_view name_of(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Where a note at `path` is once `from` has moved to `to`.
std::string after_move(const std::string& path, const std::string& from, const std::string& to) {
    if (path == from) return to;
    // The slash check keeps a sibling with the same beginning out: moving "notes" to "old" turns
    // "notes/a.md" into "old/a.md" but leaves "notes2/a.md" alone.
    if (path.size() > from.size() && path.starts_with(from) && path[from.size()] == '/') return to + path.substr(from.size());
    return path;
}

bool exists_in_vault(const VaultDir& dir, std::string_view rel, struct stat* out = nullptr) {
    auto place = dir.entry(rel);
    if (!place) return false;
    if (place->is_root()) return true;
    struct stat st {};
    // The last name is not followed if it is a link, so a dangling link counts as being there.
    if (::fstatat(place->folder.get(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (out) *out = st;
    return true;
}

// The reason the move cannot start, found before anything is written; the
// move itself checks again.
std::optional<Error> move_problem(const VaultState& state, const std::string& from, const std::string& to) {
    // The checks run from the vault itself to the source and then the destination, and the first
    // that fails gives the error the user sees.
    auto root = state.root_of();
    if (!root) return root.error();
    auto dir = VaultDir::open(*root);
    if (!dir) return dir.error();
    auto from_lex = dir->lexical(from);
    if (!from_lex) return from_lex.error();
    auto to_lex = dir->lexical(to);
    if (!to_lex) return to_lex.error();
    if (from_lex->empty()) return Error{ErrorKind::Other, kRootNotMovable};
    // Only a path that leaves the vault is reported as such here; any other failure to reach the
    // source falls through to the check below and becomes "Source not found".
    if (auto source = dir->entry(from_lex->native()); !source && source.error().kind == ErrorKind::Escapes) {
        return source.error();
    }
    if (!exists_in_vault(*dir, from_lex->native())) return Error{ErrorKind::NotFound, kSourceNotFound};
    if (auto destination = dir->entry(to_lex->native()); !destination && destination.error().kind == ErrorKind::Escapes) {
        return destination.error();
    }
    if (exists_in_vault(*dir, to_lex->native())) return Error{ErrorKind::Exists, kDestinationExists};
    // Compares the cleaned paths, so moving "a" to "a/b/c" stops here, before any note has been
    // rewritten for it.
    if (within(*to_lex, *from_lex)) return Error{ErrorKind::Other, kMoveIntoItself};
    return std::nullopt;
}

Status write_record(const fs::path& journal, const MoveRecord& record) {
    // The whole record is encoded anew on each call, so a later phase carries the notes along with
    // it.
    if (auto written = write_record_file(journal, encode_move_record(record)); !written) {
        return fail(written.error().kind, "The move was stopped because its record could not be kept (" +
                                              written.error().message + "); nothing more was changed.");
    }
    return {};
}

// Puts each note's text `want` in place where the disk still holds `other`;
// answers the notes that hold neither (changed since), left as they are.
std::vector<std::string> set_notes(const VaultState& state, const std::vector<JournalNote>& notes, bool forward,
                                   const std::function<std::string(const std::string&)>& place) {
    std::vector<std::string> changed;
    for (const auto& note : notes) {
        const std::string path = place(note.path);
        // Forward puts in the text with the new links, backward the text from before the move.
        // `place` maps the recorded path, which is the one from before the move, to where the note
        // is now.
        const std::string& want = forward ? note.after : note.before;
        const std::string& other = forward ? note.before : note.after;
        auto disk = read_file(state, path);
        // A note that already holds the wanted text is done, so a recovery that was itself cut
        // short can run again over the same notes.
        if (disk && *disk == want) continue;
        // A note that cannot be read or written counts as changed too. ReplaceOnly keeps a note
        // that was deleted meanwhile from being made again.
        if (!disk || *disk != other || !write_file(state, path, want, WriteMode::ReplaceOnly)) changed.push_back(path);
    }
    return changed;
}

std::string changed_clause(const std::vector<std::string>& changed) {
    if (changed.empty()) return "";
    std::string names;
    // Names at most five notes: with seven changed, the list shows five and ends with " and 2
    // more".
    for (std::size_t i = 0; i < changed.size() && i < 5; ++i) names += (i ? ", " : "") + changed[i];
    if (changed.size() > 5) names += " and " + std::to_string(changed.size() - 5) + " more";
    return changed.size() == 1 ? " One note changed since then was left as it is: " + names + "."
                               : " " + std::to_string(changed.size()) + " notes changed since then were left as they are: " +
                                     names + ".";
}

std::string links_clause(const MoveRecord& record, bool forward) {
    if (record.notes.empty()) return "";
    return forward ? " and its links point at " + std::string(name_of(record.to)) : ": its links were put back";
}

// Does what the record's step calls for; answers the sentence for the user.
std::string recover(const VaultState& state, const MoveRecord& record) {
    const std::string what = move_description(record.from, record.to);
    auto root = state.root_of();
    if (!root) return what + " was interrupted, and the vault cannot be reached now: " + root.error().message;
    auto dir = VaultDir::open(*root);
    if (!dir) return what + " was interrupted, and the vault cannot be reached now: " + dir.error().message;
    const auto at_old = [](const std::string& path) { return path; };
    const auto at_new = [&](const std::string& path) { return after_move(path, record.from, record.to); };
    struct stat to_st {};
    // What is on disk is looked at once, before anything is changed; the cases below decide from
    // these two answers and the record's phase.
    const bool source_there = exists_in_vault(*dir, record.from);
    const bool destination_there = exists_in_vault(*dir, record.to, &to_st);

    switch (record.phase) {
        case MovePhase::Copying: {
            // The source was never touched: the partial copy goes, as the move never happened.
            std::string done = " was interrupted while it was copied to another drive: the partial copy was removed";
            if (destination_there) {
                auto place = dir->entry(record.to);
                // The path alone does not prove that the item there is the copy, so it is removed
                // as a tree only when device and inode match the ones recorded. An inode of 0
                // means the copy's identity had not been recorded yet.
                const bool ours = record.copy_inode != 0 && to_st.st_dev == record.copy_device && to_st.st_ino == record.copy_inode;
                if (place && !place->is_root() && ours) {
                    if (auto removed = remove_tree_at(place->folder.get(), place->name); !removed) {
                        return what + " was interrupted while it was copied to another drive, and its partial copy at " +
                               record.to + " could not be removed: " + removed.error().message;
                    }
                } else if (place && !place->is_root() && record.copy_inode == 0 && S_ISDIR(to_st.st_mode)) {
                    ::unlinkat(place->folder.get(), place->name.c_str(), AT_REMOVEDIR);  // only ever empty here
                }
            }
            // The source still stands at its old path, so the notes are looked up there and get
            // their old texts back.
            const auto changed = set_notes(state, record.notes, false, at_old);
            return what + done + (record.notes.empty() ? "" : " and its links were put back") + "." + changed_clause(changed);
        }
        case MovePhase::Removing: {
            // This phase starts once the copy is whole, and part of the source may already be
            // gone. Without the copy, the remains of the source may be the last of the data, so
            // they are kept.
            if (!destination_there) {
                return what + " was interrupted, and its copy at " + record.to +
                       " is gone: nothing more was changed, and the rest of the old folder stays.";
            }
            if (source_there) {
                auto place = dir->entry(record.from);
                if (place && !place->is_root()) {
                    if (auto removed = remove_tree_at(place->folder.get(), place->name); !removed) {
                        return what + " was interrupted after its copy was whole, and what is left of " + record.from +
                               " could not be removed: " + removed.error().message;
                    }
                }
            }
            // Notes inside the moved folder are now found under the new path, hence at_new.
            const auto changed = set_notes(state, record.notes, true, at_new);
            return what + " was interrupted after its copy to another drive was whole: the move was finished" +
                   links_clause(record, true) + "." + changed_clause(changed);
        }
        case MovePhase::Links:
            break;
    }
    // The Links phase covers both the note writes and the move itself, so the disk tells how far
    // it came: source gone and destination there means the item moved, and the links go forward to
    // match.
    if (!source_there && destination_there) {
        const auto changed = set_notes(state, record.notes, true, at_new);
        return what + " was interrupted after the item had moved: the move was finished" + links_clause(record, true) + "." +
               changed_clause(changed);
    }
    // The item has not moved, so notes already rewritten go back. Those not reached yet hold their
    // old text and are skipped by set_notes.
    if (source_there && !destination_there) {
        const auto changed = set_notes(state, record.notes, false, at_old);
        if (record.notes.empty()) return what + " was interrupted before anything changed.";
        return what + " was interrupted" + links_clause(record, false) + "." + changed_clause(changed);
    }
    // With both or neither there, the disk does not show which place the links should name, so no
    // note is touched.
    return what + " was interrupted, and " +
           (source_there ? "both " + record.from + " and " + record.to + " are there now"
                         : "neither " + record.from + " nor " + record.to + " is there now") +
           ": its links were left as they are.";
}

// A kill between naming a note's new text and renaming it over the note
// leaves that temporary file: it goes from every folder the record names.
void sweep_note_folders(const VaultState& state, const MoveRecord& record) {
    auto root = state.root_of();
    if (!root) return;
    auto dir = VaultDir::open(*root);
    if (!dir) return;
    // A set, because many notes often share a folder and each folder needs sweeping just once.
    std::set<std::string> folders;
    for (const auto& note : record.notes) {
        folders.emplace(parent_of(note.path));
        // The new place is listed as well: notes inside the moved item may have been written there
        // by the recovery. A folder that does not exist fails to open below and is passed over.
        folders.emplace(parent_of(after_move(note.path, record.from, record.to)));
    }
    for (const auto& folder : folders) {
        auto fd = dir->open_item(folder, O_RDONLY | O_DIRECTORY);
        if (fd) remove_stale_temps(fd->get());
    }
}

}  // namespace

// An unchanged parent makes it a rename, told by names alone: "a/x.md" to "a/y.md" reads "A rename
// of x.md to y.md". Otherwise both full paths are given.
std::string move_description(std::string_view from, std::string_view to) {
    if (parent_of(from) == parent_of(to)) return "A rename of " + std::string(name_of(from)) + " to " + std::string(name_of(to));
    return "A move of " + std::string(from) + " to " + std::string(to);
}

Result<std::vector<std::string>> recover_operations(const VaultState& state, const fs::path& journal) {
    std::vector<std::string> notices;
    auto bytes = read_record_file(journal);
    if (!bytes) {
        return fail(bytes.error().kind, "The record of unfinished work at " + journal.string() + " cannot be read: " +
                                            bytes.error().message);
    }
    // No record means no work was left unfinished, and the list of notices stays empty.
    if (!*bytes) return notices;
    auto record = decode_move_record(**bytes);
    if (!record) {
        notices.push_back("A record of unfinished work was found but could not be used (" + record.error().message +
                          "), so nothing in the vault was changed; the record was removed.");
    } else {
        notices.push_back(recover(state, *record));
        sweep_note_folders(state, *record);
    }
    // Removed last, so a kill during the recovery leaves the record for the next run to act on.
    if (auto removed = remove_record_file(journal); !removed) return fail(removed.error());
    return notices;
}

namespace {

// Notes another program wrote between the plan's reading and their turn to be
// written: each is planned again from the text it now holds and written only
// while it still holds that text. One still changing after a few tries keeps
// the other program's text (its link then names the old place): words are
// never lost to a link.
void rewrite_changed_meanwhile(const VaultState& state, std::string_view from, std::string_view to, TaskProgress& progress,
                               std::vector<std::size_t> left, std::vector<RewrittenFile>& rewritten,
                               std::vector<std::string>& stamps) {
    constexpr int kTries = 3;
    for (int attempt = 0; attempt < kTries && !left.empty(); ++attempt) {
        std::unordered_map<std::string_view, std::size_t> position;
        // Maps each path to its index in `rewritten`, so that a new plan, which may hold fewer
        // notes, still updates the right text and stamp.
        for (std::size_t i : left) position.emplace(rewritten[i].path, i);
        auto again = plan_link_rewrite(state, from, to, progress,
                                       [&](std::string_view path) { return position.contains(path); });
        // If planning fails, the notes still left keep the text they have on disk; the move itself
        // goes on.
        if (!again) return;
        std::vector<std::size_t> still;
        for (auto& file : *again) {
            const std::size_t i = position.at(file.path);
            // The stamp from this new reading guards the write: if the note changes once more in
            // between, it fails with changed-on-disk and the note is tried in the next round.
            WriteOptions write{WriteMode::ReplaceOnly, file.stamp.empty() ? std::nullopt : std::optional(file.stamp), {}, {}};
            auto wrote = write_file(state, file.path, file.text, write);
            if (!wrote) {
                // Other failures, such as a note deleted meanwhile, are not tried again.
                if (wrote.error().kind == ErrorKind::ChangedOnDisk) still.push_back(i);
                continue;
            }
            stamps[i] = std::move(wrote->stamp);
            rewritten[i] = std::move(file);
        }
        left = std::move(still);
    }
}

}  // namespace

Result<JournaledMove> move_with_links(const VaultState& state, std::string_view from_arg, std::string_view to_arg,
                                      const fs::path& journal, const JournaledMoveOptions& options) {
    JournaledMove answer;
    // A record folder this process cannot read holds nothing it could act on;
    // a move that needs a record then fails when it tries to keep one.
    if (auto recovered = recover_operations(state, journal)) answer.recovered = std::move(*recovered);

    const std::string from = clean_arg(from_arg);
    const std::string to = clean_arg(to_arg);
    if (from.empty() || to.empty()) return fail(kMoveArgsRequired);
    answer.path = to;
    // Nothing to move, yet the caller still receives the notices of the recovery above.
    if (from == to) return answer;
    if (auto problem = move_problem(state, from, to)) return fail(*problem);

    MoveRecord record{from, to, {}, MovePhase::Links, 0, 0};
    if (options.rewrite_links) {
        ProgressScope scope(TaskKind::RewriteLinks);
        TaskProgress& progress = scope.progress();
        auto planned = plan_link_rewrite(state, from, to, progress, options.may_link);
        if (!planned) return fail(planned.error());
        answer.rewritten = std::move(*planned);
        // Both texts are kept, so recover can go either way and can tell a note another program
        // has changed since, which matches neither.
        for (const auto& file : answer.rewritten) record.notes.push_back({file.path, file.previous, file.text});
        // Without links to rewrite no record is kept at this point; a copy to another drive writes
        // its own through the steps below.
        if (!record.notes.empty()) {
            if (auto kept = write_record(journal, record); !kept) return fail(kept.error());
        }
        progress.phase("write", answer.rewritten.size());
        std::vector<NoteReplacement> replacements;
        replacements.reserve(answer.rewritten.size());
        // The replacements hold views into answer.rewritten, which must stay unchanged until
        // replace_texts returns.
        for (const auto& file : answer.rewritten) replacements.push_back({file.path, file.text, file.stamp});
        std::size_t placed = 0;
        std::vector<std::size_t> changed_meanwhile;
        auto wrote = replace_texts(state, replacements, [&](std::size_t i) {
            progress.advance();
            if (options.before_write) options.before_write(answer.rewritten[i]);
        }, placed, &changed_meanwhile);
        if (wrote && !changed_meanwhile.empty()) {
            rewrite_changed_meanwhile(state, from, to, progress, changed_meanwhile, answer.rewritten, *wrote);
        }
        if (!wrote) {
            // Only the first `placed` notes were dealt with, so only those are put back: with 10
            // notes and `placed` at 4, notes 0 to 3 are visited.
            const std::vector<JournalNote> done(record.notes.begin(), record.notes.begin() + static_cast<long>(placed));
            static_cast<void>(set_notes(state, done, false, [](const std::string& path) { return path; }));
            static_cast<void>(remove_record_file(journal));
            return fail(wrote.error());
        }
        answer.stamps = std::move(*wrote);
    }
    bool removing = false;
    TreeMoveSteps steps;
    steps.starting = [&]() -> Status {
        record.phase = MovePhase::Copying;
        return write_record(journal, record);
    };
    // Keeps the identity of the new copy, which recover compares before it removes anything at the
    // destination.
    steps.started = [&](const struct stat& made) -> Status {
        record.copy_device = made.st_dev;
        record.copy_inode = made.st_ino;
        return write_record(journal, record);
    };
    // From here on recovery goes forward: the copy is whole, and the source is what remains to be
    // removed.
    steps.copied = [&]() -> Status {
        record.phase = MovePhase::Removing;
        removing = true;
        return write_record(journal, record);
    };
    auto moved = move_path(state, from, to, steps);
    // `removing` separates the two kinds of failure: before the copy was whole the links are
    // undone, after it they already name the right place.
    if (!moved && !removing) {
        // Nothing moved: the links go back to the item where it still is.
        static_cast<void>(set_notes(state, record.notes, false, [](const std::string& path) { return path; }));
        static_cast<void>(remove_record_file(journal));
        return fail(moved.error());
    }
    // Moved (or copied whole, with some of the old folder left): the links stay with the new place.
    static_cast<void>(remove_record_file(journal));
    // The caller still gets the error, though the item is at its new place and the notes keep
    // their new links.
    if (!moved) return fail(moved.error());
    answer.path = *moved;
    return answer;
}

}  // namespace quorvane
