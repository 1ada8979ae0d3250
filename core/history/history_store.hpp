#pragma once
// The local history of one vault: every version of every note, kept in one
// SQLite database outside the vault. One connection, used from one thread
// (the core's serial disk thread); nothing here is safe to share.
#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "history/origin.hpp"
#include "history/retention.hpp"
#include "history/spool.hpp"
#include "history/sqlite_db.hpp"

namespace quorvane {

struct VersionInfo {
    std::int64_t id = 0;
    std::int64_t time_ms = 0;  // milliseconds since the Unix epoch
    Origin origin = Origin::Typed;
    std::uint64_t size = 0;  // bytes of the text
};

struct DeletedItem {
    std::string path;
    std::int64_t time_ms = 0;
    std::int64_t version = 0;  // the delete's version, whose text is the file's last
};

// A text to keep as a version of the note at `path`.
struct NewVersion {
    std::string_view path;
    std::string_view text;
};

struct Recorded {
    std::int64_t id = 0;
    bool added = false;  // false: the note's newest version already had this text
};

struct TrimReport {
    std::size_t versions_removed = 0;
    std::size_t contents_removed = 0;
    std::uint64_t size_bytes = 0;  // after the trim
};

// How far a recorded version is safe when record() returns. Either way it
// survives the program being killed right after.
enum class Durability {
    // Written to disk (the write-ahead log is synced on every commit): the
    // version survives the computer losing power right after.
    PowerLoss,
    // Handed to the system, and written to disk at the next checkpoint()
    // (the program's choice: it checkpoints when the disk thread is idle).
    // A power cut loses at most the versions since the last checkpoint.
    ProcessCrash,
};

class HistoryStore {
public:
    // Opens the history at `database`, making its folders (private to the
    // user) and its tables when absent. A file that is not a history, is
    // damaged or was made by a newer Quorvane is an error saying what to do;
    // the file is left where it is (set_aside_damaged moves it).
    static Result<HistoryStore> open(const std::filesystem::path& database,
                                     Durability durability = Durability::PowerLoss);

    // Keeps `text` as the newest version of `path` (vault-relative), recorded
    // at `time_ms`; answers its id. The same text as the newest version adds
    // nothing and answers that version, unless one of the two is a delete.
    // When this returns, the version is as safe as the store's Durability
    // says. A new text is stored as it is, which costs a save little; pack()
    // shrinks it later.
    Result<std::int64_t> record(std::string_view path, std::string_view text, Origin origin, std::int64_t time_ms);

    // record() for the save path: the text goes to the spool beside the
    // database in one write, the database takes it at the next ingest()
    // (which every other operation makes first), so it counts as recorded
    // at once; ids are given then. As safe as record() when this returns.
    Status keep(std::string_view path, std::string_view text, Origin origin, std::int64_t time_ms);

    // Writes what keep() spooled to the disk now, whatever the Durability: a
    // save about to overwrite a note in place needs its old text to outlive
    // a power cut that tears the note.
    Status sync_spool();

    // Moves what keep() spooled into the database, in one transaction.
    Status ingest();

    // record() for several notes at once, all at one time and in one
    // transaction: every version is kept, or none.
    Result<std::vector<Recorded>> record_all(const std::vector<NewVersion>& versions, Origin origin,
                                             std::int64_t time_ms);

    // Takes back versions just recorded for a change that then did not
    // happen (a delete the trash refused). Their texts go at the next trim
    // unless another version shares them.
    Status withdraw(const std::vector<std::int64_t>& versions);

    // `path`'s versions, newest first.
    Result<std::vector<VersionInfo>> versions(std::string_view path);
    Result<std::string> text(std::int64_t version);

    // Paths whose newest version is a delete, most recent first, leaving out
    // those `exists` says are back on disk.
    Result<std::vector<DeletedItem>> recently_deleted(
        const std::function<bool(const std::string&)>& exists = nullptr);

    // A note moved or renamed takes its history along; a folder takes the
    // history of everything under it.
    Status rename(std::string_view from, std::string_view to);

    // Deflates the texts stored as they were recorded, each against the text
    // of its note's previous version where that is smaller, at most `limit`
    // of them, oldest first; answers how many. Meant for idle moments on the
    // disk thread: `stop`, asked before each text after the first, ends the
    // batch early (with what was packed kept). trim() packs everything first.
    Result<std::size_t> pack(std::size_t limit = SIZE_MAX, const std::function<bool()>& stop = nullptr);

    // How many recorded texts wait for pack().
    Result<std::size_t> awaiting_pack();

    // Copies the write-ahead log into the database file and syncs both:
    // with Durability::ProcessCrash, what makes the versions recorded so far
    // hold through a power cut too. Meant for idle moments.
    Status checkpoint();

    // Bytes of stored texts: what the budget is measured in. The
    // file is somewhat larger, for the rows, indexes and free pages.
    Result<std::uint64_t> size_bytes();

    // Forgets every version and gives the space back.
    Status clear();

    // Applies the retention rules as of `now_ms`, then removes the texts no
    // version refers to any more.
    Result<TrimReport> trim(std::int64_t now_ms, const RetentionPolicy& policy = {});

    // SQLite's full integrity check: ok, or an error saying the file is damaged.
    Status check_integrity();

    const std::filesystem::path& path() const { return db_.path(); }

private:
    HistoryStore(SqliteDb db, Spool spool, Durability durability, std::uint64_t next_seq)
        : db_(std::move(db)), spool_(std::move(spool)), durability_(durability), next_seq_(next_seq) {}

    Result<Recorded> record_one(std::string_view path, std::string_view text, Origin origin, std::int64_t time_ms);

    Result<std::string> content_text(std::int64_t content);
    Result<std::int64_t> store_content(std::string_view text);
    Result<std::int64_t> remove_content(std::int64_t content);
    Result<std::size_t> remove_unreferenced(std::int64_t& size);
    Status release_free_pages();

    SqliteDb db_;
    Spool spool_;
    Durability durability_;
    std::uint64_t next_seq_;
};

// Renames a damaged history to "<name>.damaged-<time>" beside it, so the next
// open starts a new one while the old file stays for recovery tools.
Result<std::filesystem::path> set_aside_damaged(const std::filesystem::path& database, std::int64_t now_ms);

}  // namespace quorvane
