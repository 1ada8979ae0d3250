#include "history/history_store.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "history/content_codec.hpp"

namespace quorvane {

namespace {

// Raised with every change to the tables below; open() refuses a later one
// and will migrate earlier ones.
constexpr std::int64_t kSchemaVersion = 2;

// A text is deflated against the text of the note's previous version (its
// base), whose own text may need its base, and so on: reading a version
// inflates at most this many texts more than its own.
constexpr std::int64_t kMaxDepth = 16;

// contents.packed
constexpr int kAwaitingPack = 0;  // stored as recorded; pack() will look at it
constexpr int kDeflated = 1;
constexpr int kKeptAsIs = 2;  // deflating would not make it smaller

// contents: each distinct text once, named by its SHA-256. With `packed` 0,
// the text is in `unpacked` as recorded, not yet looked at by pack(), and
// `data` is empty; with 1, `data` is the text deflated, with the text of
// `base` as the preset dictionary when base is not NULL; with 2, the text as
// is, for good. `depth` bounds the bases to go through (0: data stands
// alone). Whole texts wait in a table of their own so that, once packed,
// their pages empty completely and go back to the disk.
// versions: one row a recorded version; ids only grow (AUTOINCREMENT), so a
// version id once shown never means another version, and within a path a
// larger id is newer.
constexpr const char* kSchema = R"sql(
CREATE TABLE contents(
  id INTEGER PRIMARY KEY,
  hash BLOB NOT NULL UNIQUE,
  size INTEGER NOT NULL,
  packed INTEGER NOT NULL,
  base INTEGER REFERENCES contents(id),
  depth INTEGER NOT NULL,
  data BLOB NOT NULL
);
CREATE INDEX contents_by_base ON contents(base) WHERE base IS NOT NULL;
CREATE TABLE unpacked(
  content INTEGER PRIMARY KEY REFERENCES contents(id),
  text BLOB NOT NULL
);
CREATE TABLE versions(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  path TEXT NOT NULL,
  time_ms INTEGER NOT NULL,
  origin TEXT NOT NULL,
  content INTEGER NOT NULL REFERENCES contents(id)
);
CREATE INDEX versions_by_path ON versions(path, id);
CREATE INDEX versions_by_content ON versions(content);
PRAGMA user_version = 1;
)sql";

// Version 2: the sequence number of the last spooled version the database
// has taken (one row), so a spool left behind is never taken twice.
constexpr const char* kSchema2 = R"sql(
CREATE TABLE spool_taken(seq INTEGER NOT NULL);
INSERT INTO spool_taken(seq) VALUES (0);
PRAGMA user_version = 2;
)sql";

std::filesystem::path spool_path(const std::filesystem::path& database) { return database.string() + "-spool"; }

// Makes the missing folders of `folder`, readable by this user only: the
// history holds the text of every note.
Status make_private_folders(const std::filesystem::path& folder) {
    if (folder.empty()) return {};
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return {};
    if (auto made = make_private_folders(folder.parent_path()); !made) return made;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        Error failure = last_system_error();
        failure.message = "The folder for the local history, " + folder.string() + ", could not be made: " +
                          failure.message;
        return fail(std::move(failure));
    }
    return {};
}

std::int64_t as_id(Query& query, int column) { return query.integer(column); }

}  // namespace

Result<HistoryStore> HistoryStore::open(const std::filesystem::path& database, Durability durability) {
    if (auto made = make_private_folders(database.parent_path()); !made) return fail(made.error());
    auto db = SqliteDb::open(database);
    if (!db) return fail(db.error());
    sqlite3_busy_timeout(db->handle(), 5000);
    const auto version = db->integer("PRAGMA user_version");
    if (!version) return fail(version.error());
    const std::int64_t schema = version->value_or(0);
    if (schema > kSchemaVersion) {
        return fail(ErrorKind::Other, "The local history at " + database.string() +
                                          " was made by a newer version of Quorvane; update Quorvane to use it.");
    }
    // Only read until the file is known to be ours: a foreign file is left exactly as it was.
    if (schema == 0) {
        const auto tables = db->integer("SELECT count(*) FROM sqlite_master");
        if (!tables) return fail(tables.error());
        if (tables->value_or(0) != 0) {
            return fail(ErrorKind::Other, "The file at " + database.string() +
                                              " is not a Quorvane local history. Move it aside to start a new history.");
        }
        // Pages freed by packing and trimming can then go back to the disk.
        // Only a file without tables can take it, and before it turns to WAL.
        if (auto set = db->exec("PRAGMA auto_vacuum = INCREMENTAL"); !set) return fail(set.error());
    }
    // The durability rule: the text a save replaces must be in the history
    // before the save's rename lands, so no crash between them loses it. A
    // commit hands the write-ahead log to the system before it returns, so a
    // killed program never loses a version. Against a power cut, PowerLoss
    // syncs the log on every commit (synchronous=FULL); ProcessCrash syncs
    // it at checkpoints only (NORMAL), which the disk thread makes when idle
    // (checkpoint()): a save then costs no sync of the history's own, and a
    // power cut can lose the versions of the last moments before the last
    // quiet one, never the database. Checkpoints belong off the save path:
    // the automatic one waits for a log of 40 MB, a bound for a long burst of
    // saves without a pause, and the log shrinks back to 4 MB after one.
    const char* pragmas = durability == Durability::PowerLoss
                              ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                                "PRAGMA wal_autocheckpoint=10000; PRAGMA journal_size_limit=4194304;"
                              : "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                                "PRAGMA wal_autocheckpoint=10000; PRAGMA journal_size_limit=4194304;";
    if (auto set = db->exec(pragmas); !set) return fail(set.error());

    if (schema < kSchemaVersion) {
        auto transaction = Transaction::begin(*db);
        if (!transaction) return fail(transaction.error());
        if (schema == 0) {
            if (auto made = db->exec(kSchema); !made) return fail(made.error());
        }
        if (auto made = db->exec(kSchema2); !made) return fail(made.error());
        if (auto done = transaction->commit(); !done) return fail(done.error());
    }
    auto spool = Spool::open(spool_path(database));
    if (!spool) return fail(spool.error());
    const auto taken = db->integer("SELECT seq FROM spool_taken");
    if (!taken) return fail(taken.error());
    std::uint64_t next_seq = static_cast<std::uint64_t>(taken->value_or(0)) + 1;
    if (!spool->empty()) {
        const auto left = spool->read_all();
        if (!left) return fail(left.error());
        if (!left->empty()) next_seq = std::max(next_seq, left->back().seq + 1);
    }
    HistoryStore store(std::move(*db), std::move(*spool), durability, next_seq);
    // What a killed run left spooled goes in now.
    if (auto ingested = store.ingest(); !ingested) return fail(ingested.error());
    return store;
}

Status HistoryStore::keep(std::string_view path, std::string_view text, Origin origin, std::int64_t time_ms) {
    if (path.empty()) return fail(ErrorKind::NotFound, "A version needs the path of its note");
    SpoolEntry entry{next_seq_, time_ms, origin, std::string(path), std::string(text)};
    if (auto appended = spool_.append(entry); !appended) return appended;
    ++next_seq_;
    if (durability_ == Durability::PowerLoss) return spool_.sync();
    return {};
}

Status HistoryStore::sync_spool() { return spool_.sync(); }

Status HistoryStore::ingest() {
    if (spool_.empty()) return {};
    auto entries = spool_.read_all();
    if (!entries) return fail(entries.error());
    const auto taken = db_.integer("SELECT seq FROM spool_taken");
    if (!taken) return fail(taken.error());
    const auto already = static_cast<std::uint64_t>(taken->value_or(0));
    {
        auto transaction = Transaction::begin(db_);
        if (!transaction) return fail(transaction.error());
        std::uint64_t last = already;
        for (const auto& entry : *entries) {
            if (entry.seq <= already) continue;  // taken before the spool could be emptied
            auto recorded = record_one(entry.path, entry.text, entry.origin, entry.time_ms);
            if (!recorded) return fail(recorded.error());
            last = std::max(last, entry.seq);
        }
        auto update = db_.query("UPDATE spool_taken SET seq = ?");
        if (!update) return fail(update.error());
        update->bind(1, static_cast<std::int64_t>(last));
        if (auto done = update->run(); !done) return done;
        if (auto done = transaction->commit(); !done) return done;
    }
    return spool_.clear();
}

Result<std::string> HistoryStore::content_text(std::int64_t content) {
    struct Link {
        std::string data;
        std::size_t size;
        bool packed;
    };
    std::vector<Link> chain;
    std::string expected_hash;
    for (std::int64_t id = content; id != 0;) {
        auto query = db_.query(
            "SELECT CASE WHEN c.packed = 0 THEN u.text ELSE c.data END, c.size, c.base, c.hash, c.packed "
            "FROM contents c LEFT JOIN unpacked u ON u.content = c.id WHERE c.id = ?");
        if (!query) return fail(query.error());
        query->bind(1, id);
        auto row = query->step();
        if (!row) return fail(row.error());
        if (!*row || chain.size() > static_cast<std::size_t>(kMaxDepth) + 1) {
            return fail("The local history at " + db_.path().string() +
                        " is damaged: a stored text is missing. Move the file aside to start a new history.");
        }
        chain.push_back({std::string(query->blob(0)), static_cast<std::size_t>(query->integer(1)),
                         query->integer(4) == kDeflated});
        if (chain.size() == 1) expected_hash = std::string(query->blob(3));
        id = query->is_null(2) ? 0 : query->integer(2);
    }
    std::string text;
    for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
        if (!link->packed) {
            text = std::move(link->data);
            continue;
        }
        auto inflated = inflate_text(link->data, text, link->size);
        if (!inflated) return fail(inflated.error());
        text = std::move(*inflated);
    }
    const ContentHash hash = content_hash(text);
    if (expected_hash != std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size())) {
        return fail("A stored version in the local history at " + db_.path().string() +
                    " is damaged: its text does not match what was recorded.");
    }
    return text;
}

namespace {

// How a text is kept once packed: `packed` is kDeflated or kKeptAsIs.
struct Encoded {
    std::string data;
    bool is_delta = false;
    int packed = 0;
};


// The smallest of `text` deflated against `base_text`, deflated alone, and
// as it is. A weak delta (most of the text changed) is not worth the
// dependency on its base.
Encoded encode(std::string_view text, const std::string* base_text) {
    std::string whole;
    if (base_text) {
        std::string delta = deflate_text(text, *base_text);
        if (delta.size() * 8 <= text.size()) return {std::move(delta), true, kDeflated};
        whole = deflate_text(text);
        if (delta.size() < whole.size() && delta.size() < text.size()) return {std::move(delta), true, kDeflated};
    } else {
        whole = deflate_text(text);
    }
    if (whole.size() < text.size()) return {std::move(whole), false, kDeflated};
    return {std::string(text), false, kKeptAsIs};
}

}  // namespace

Result<std::int64_t> HistoryStore::store_content(std::string_view text) {
    const ContentHash hash = content_hash(text);
    const std::string_view hash_bytes(reinterpret_cast<const char*>(hash.data()), hash.size());
    {
        auto found = db_.query("SELECT id FROM contents WHERE hash = ?");
        if (!found) return fail(found.error());
        found->bind_blob(1, hash_bytes);
        auto row = found->step();
        if (!row) return fail(row.error());
        if (*row) return as_id(*found, 0);
    }
    auto insert = db_.query("INSERT INTO contents(hash, size, packed, base, depth, data) VALUES (?, ?, ?, NULL, 0, x'')");
    if (!insert) return fail(insert.error());
    insert->bind_blob(1, hash_bytes).bind(2, static_cast<std::int64_t>(text.size())).bind(3, std::int64_t{kAwaitingPack});
    if (auto done = insert->run(); !done) return fail(done.error());
    const std::int64_t content = sqlite3_last_insert_rowid(db_.handle());
    auto whole = db_.query("INSERT INTO unpacked(content, text) VALUES (?, ?)");
    if (!whole) return fail(whole.error());
    whole->bind(1, content).bind_blob(2, text);
    if (auto done = whole->run(); !done) return fail(done.error());
    return content;
}

Result<std::int64_t> HistoryStore::record(std::string_view path, std::string_view text, Origin origin,
                                          std::int64_t time_ms) {
    auto recorded = record_all({{path, text}}, origin, time_ms);
    if (!recorded) return fail(recorded.error());
    return recorded->front().id;
}

Result<Recorded> HistoryStore::record_one(std::string_view path, std::string_view text, Origin origin,
                                          std::int64_t time_ms) {
    std::int64_t newest = 0;
    std::int64_t newest_content = 0;
    bool newest_deleted = false;
    {
        auto query = db_.query("SELECT id, content, origin FROM versions WHERE path = ? ORDER BY id DESC LIMIT 1");
        if (!query) return fail(query.error());
        query->bind(1, path);
        auto row = query->step();
        if (!row) return fail(row.error());
        if (*row) {
            newest = query->integer(0);
            newest_content = query->integer(1);
            newest_deleted = query->text(2) == origin_name(Origin::Deleted);
        }
    }
    auto content = store_content(text);
    if (!content) return fail(content.error());
    // A delete of an unchanged note, or the note coming back after one, is
    // news even with the same text.
    if (newest != 0 && *content == newest_content && newest_deleted == (origin == Origin::Deleted)) {
        return Recorded{newest, false};
    }
    auto insert = db_.query("INSERT INTO versions(path, time_ms, origin, content) VALUES (?, ?, ?, ?)");
    if (!insert) return fail(insert.error());
    insert->bind(1, path).bind(2, time_ms).bind(3, origin_name(origin)).bind(4, *content);
    if (auto done = insert->run(); !done) return fail(done.error());
    return Recorded{sqlite3_last_insert_rowid(db_.handle()), true};
}

Result<std::vector<Recorded>> HistoryStore::record_all(const std::vector<NewVersion>& versions, Origin origin,
                                                       std::int64_t time_ms) {
    for (const auto& version : versions) {
        if (version.path.empty()) return fail(ErrorKind::NotFound, "A version needs the path of its note");
    }
    if (auto ingested = ingest(); !ingested) return fail(ingested.error());
    auto transaction = Transaction::begin(db_);
    if (!transaction) return fail(transaction.error());
    std::vector<Recorded> out;
    out.reserve(versions.size());
    for (const auto& [path, text] : versions) {
        auto recorded = record_one(path, text, origin, time_ms);
        if (!recorded) return fail(recorded.error());
        out.push_back(*recorded);
    }
    if (auto done = transaction->commit(); !done) return fail(done.error());
    return out;
}

Status HistoryStore::withdraw(const std::vector<std::int64_t>& versions) {
    if (auto ingested = ingest(); !ingested) return fail(ingested.error());
    auto transaction = Transaction::begin(db_);
    if (!transaction) return fail(transaction.error());
    for (const std::int64_t id : versions) {
        auto erase = db_.query("DELETE FROM versions WHERE id = ?");
        if (!erase) return fail(erase.error());
        erase->bind(1, id);
        if (auto done = erase->run(); !done) return done;
    }
    return transaction->commit();
}

Result<std::size_t> HistoryStore::pack(std::size_t limit, const std::function<bool()>& stop) {
    if (auto ingested = ingest(); !ingested) return fail(ingested.error());
    auto transaction = Transaction::begin(db_);
    if (!transaction) return fail(transaction.error());
    auto listed = db_.integers("SELECT content FROM unpacked ORDER BY content LIMIT ?",
                               static_cast<std::int64_t>(std::min<std::size_t>(limit, INT64_MAX)));
    if (!listed) return fail(listed.error());
    const std::vector<std::int64_t> unpacked = std::move(*listed);
    // Texts of this pass: a note's next text is packed against the one just
    // packed, which then need not be inflated again.
    std::unordered_map<std::int64_t, std::string> known;
    std::size_t packed_count = 0;
    for (const std::int64_t content : unpacked) {
        // At least one per call, so packing always gets somewhere.
        if (packed_count > 0 && stop && stop()) break;
        ++packed_count;
        std::string text;
        {
            auto query = db_.query("SELECT text FROM unpacked WHERE content = ?");
            if (!query) return fail(query.error());
            query->bind(1, content);
            auto row = query->step();
            if (!row) return fail(row.error());
            text = std::string(query->blob(0));
        }
        // The base: the text of the note's version before the one that first
        // had this text. An older text only, so bases are packed before the
        // texts packed against them and chains never loop.
        std::int64_t base = 0;
        std::int64_t base_depth = 0;
        {
            std::string path;
            std::int64_t first = 0;
            auto version = db_.query("SELECT path, id FROM versions WHERE content = ? ORDER BY id LIMIT 1");
            if (!version) return fail(version.error());
            version->bind(1, content);
            auto row = version->step();
            if (!row) return fail(row.error());
            if (*row) {
                path = std::string(version->text(0));
                first = version->integer(1);
            }
            if (first != 0) {
                auto previous = db_.query(
                    "SELECT p.content, c.depth FROM versions p JOIN contents c ON c.id = p.content "
                    "WHERE p.path = ? AND p.id < ? ORDER BY p.id DESC LIMIT 1");
                if (!previous) return fail(previous.error());
                previous->bind(1, path).bind(2, first);
                auto found = previous->step();
                if (!found) return fail(found.error());
                if (*found && previous->integer(0) < content && previous->integer(1) < kMaxDepth) {
                    base = previous->integer(0);
                    base_depth = previous->integer(1);
                }
            }
        }
        std::string base_text;
        if (base != 0) {
            if (auto hit = known.find(base); hit != known.end()) {
                base_text = hit->second;
            } else {
                auto loaded = content_text(base);
                if (!loaded) return fail(loaded.error());
                base_text = std::move(*loaded);
            }
        }
        auto [data, is_delta, packed] = encode(text, base != 0 ? &base_text : nullptr);
        auto update = db_.query("UPDATE contents SET packed = ?, base = ?, depth = ?, data = ? WHERE id = ?");
        if (!update) return fail(update.error());
        update->bind(1, std::int64_t{packed});
        if (is_delta) {
            update->bind(2, base).bind(3, base_depth + 1);
        } else {
            update->bind_null(2).bind(3, std::int64_t{0});
        }
        update->bind_blob(4, data).bind(5, content);
        if (auto done = update->run(); !done) return fail(done.error());
        auto done_with = db_.query("DELETE FROM unpacked WHERE content = ?");
        if (!done_with) return fail(done_with.error());
        done_with->bind(1, content);
        if (auto done = done_with->run(); !done) return fail(done.error());
        if (known.size() >= 64) known.clear();
        known.emplace(content, std::move(text));
    }
    if (auto done = transaction->commit(); !done) return fail(done.error());
    if (auto released = release_free_pages(); !released) return fail(released.error());
    return packed_count;
}

Result<std::size_t> HistoryStore::awaiting_pack() {
    if (auto ingested = ingest(); !ingested) return fail(ingested.error());
    const auto count = db_.integer("SELECT count(*) FROM unpacked");
    if (!count) return fail(count.error());
    return static_cast<std::size_t>(count->value_or(0));
}

Status HistoryStore::checkpoint() {
    if (auto ingested = ingest(); !ingested) return fail(ingested.error());
    // PASSIVE: never waits on a reader, and leaves the log file in place to be written again.
    return db_.exec("PRAGMA wal_checkpoint(PASSIVE)");
}

Status HistoryStore::release_free_pages() {
    // Free pages are used again by the next versions; only a file mostly
    // empty after packing or trimming is worth shrinking.
    const auto pages = db_.integer("PRAGMA page_count");
    if (!pages) return fail(pages.error());
    const auto free = db_.integer("PRAGMA freelist_count");
    if (!free) return fail(free.error());
    if (free->value_or(0) * 4 <= pages->value_or(0)) return {};
    return db_.exec("PRAGMA incremental_vacuum");
}

Result<std::vector<VersionInfo>> HistoryStore::versions(std::string_view path) {
    if (auto ingested = ingest(); !ingested) return fail(ingested.error());
    auto query = db_.query(
        "SELECT v.id, v.time_ms, v.origin, c.size FROM versions v JOIN contents c ON c.id = v.content "
        "WHERE v.path = ? ORDER BY v.id DESC");
    if (!query) return fail(query.error());
    query->bind(1, path);
    std::vector<VersionInfo> out;
    for (;;) {
        auto row = query->step();
        if (!row) return fail(row.error());
        if (!*row) break;
        out.push_back({query->integer(0), query->integer(1), origin_from_name(query->text(2)).value_or(Origin::Typed),
                       static_cast<std::uint64_t>(query->integer(3))});
    }
    return out;
}

Result<std::string> HistoryStore::text(std::int64_t version) {
    if (auto ingested = ingest(); !ingested) return fail(ingested.error());
    const auto content = db_.integer("SELECT content FROM versions WHERE id = ?", version);
    if (!content) return fail(content.error());
    if (!*content) return fail(ErrorKind::NotFound, "That version is no longer in the local history");
    return content_text(**content);
}

Result<std::vector<DeletedItem>> HistoryStore::recently_deleted(const std::function<bool(const std::string&)>& exists) {
    if (auto ingested = ingest(); !ingested) return fail(ingested.error());
    // SQLite takes the other columns of a max() aggregate from the row that
    // holds the maximum: each path's newest version.
    auto query = db_.query(
        "SELECT path, max(id), time_ms, origin FROM versions GROUP BY path HAVING origin = 'deleted' "
        "ORDER BY time_ms DESC, max(id) DESC");
    if (!query) return fail(query.error());
    std::vector<DeletedItem> out;
    for (;;) {
        auto row = query->step();
        if (!row) return fail(row.error());
        if (!*row) break;
        std::string path(query->text(0));
        if (exists && exists(path)) continue;
        out.push_back({std::move(path), query->integer(2), query->integer(1)});
    }
    return out;
}

Status HistoryStore::rename(std::string_view from, std::string_view to) {
    if (from.empty() || to.empty()) return fail(ErrorKind::NotFound, "A rename needs both paths");
    if (auto ingested = ingest(); !ingested) return fail(ingested.error());
    auto transaction = Transaction::begin(db_);
    if (!transaction) return fail(transaction.error());
    auto file = db_.query("UPDATE versions SET path = ?2 WHERE path = ?1");
    if (!file) return fail(file.error());
    file->bind(1, from).bind(2, to);
    if (auto done = file->run(); !done) return done;
    // Characters, not bytes, on both sides: substr and length count the same.
    auto under = db_.query(
        "UPDATE versions SET path = ?2 || substr(path, length(?1) + 1) "
        "WHERE substr(path, 1, length(?1) + 1) = ?1 || '/'");
    if (!under) return fail(under.error());
    under->bind(1, from).bind(2, to);
    if (auto done = under->run(); !done) return done;
    return transaction->commit();
}

Result<std::uint64_t> HistoryStore::size_bytes() {
    if (auto ingested = ingest(); !ingested) return fail(ingested.error());
    const auto size = db_.integer(
        "SELECT (SELECT coalesce(sum(length(data)), 0) FROM contents) + "
        "(SELECT coalesce(sum(length(text)), 0) FROM unpacked)");
    if (!size) return fail(size.error());
    return static_cast<std::uint64_t>(size->value_or(0));
}

Status HistoryStore::clear() {
    if (auto ingested = ingest(); !ingested) return fail(ingested.error());
    {
        auto transaction = Transaction::begin(db_);
        if (!transaction) return fail(transaction.error());
        if (auto done = db_.exec("DELETE FROM versions; DELETE FROM unpacked; DELETE FROM contents;"); !done) return done;
        if (auto done = transaction->commit(); !done) return done;
    }
    // The space comes back only when the file is rewritten.
    if (auto done = db_.exec("VACUUM"); !done) return done;
    return db_.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

Result<std::int64_t> HistoryStore::remove_content(std::int64_t content) {
    std::int64_t base = 0;
    std::int64_t depth = 0;
    std::int64_t change = 0;
    {
        auto query = db_.query(
            "SELECT base, depth, length(data) + coalesce((SELECT length(text) FROM unpacked WHERE content = id), 0) "
            "FROM contents WHERE id = ?");
        if (!query) return fail(query.error());
        query->bind(1, content);
        auto row = query->step();
        if (!row) return fail(row.error());
        if (!*row) return 0;
        base = query->is_null(0) ? 0 : query->integer(0);
        depth = query->integer(1);
        change -= query->integer(2);
    }
    const auto dependents = db_.integers("SELECT id FROM contents WHERE base = ?", content);
    if (!dependents) return fail(dependents.error());
    if (!dependents->empty()) {
        // Texts deflated against this one are deflated again against its own
        // base (or alone), which keeps every chain as short as it was.
        std::string base_text;
        if (base != 0) {
            auto loaded = content_text(base);
            if (!loaded) return fail(loaded.error());
            base_text = std::move(*loaded);
        }
        for (const std::int64_t dependent : *dependents) {
            auto text = content_text(dependent);
            if (!text) return fail(text.error());
            auto [data, is_delta, packed] = encode(*text, base != 0 ? &base_text : nullptr);
            const auto old_length = db_.integer("SELECT length(data) FROM contents WHERE id = ?", dependent);
            if (!old_length) return fail(old_length.error());
            auto update = db_.query("UPDATE contents SET packed = ?, base = ?, depth = ?, data = ? WHERE id = ?");
            if (!update) return fail(update.error());
            update->bind(1, std::int64_t{packed});
            if (is_delta) {
                update->bind(2, base).bind(3, depth);
            } else {
                update->bind_null(2).bind(3, std::int64_t{0});
            }
            update->bind_blob(4, data).bind(5, dependent);
            if (auto done = update->run(); !done) return fail(done.error());
            change += static_cast<std::int64_t>(data.size()) - old_length->value_or(0);
        }
    }
    for (const char* sql : {"DELETE FROM unpacked WHERE content = ?", "DELETE FROM contents WHERE id = ?"}) {
        auto erase = db_.query(sql);
        if (!erase) return fail(erase.error());
        erase->bind(1, content);
        if (auto done = erase->run(); !done) return fail(done.error());
    }
    return change;
}

Result<std::size_t> HistoryStore::remove_unreferenced(std::int64_t& size) {
    const auto unreferenced =
        db_.integers("SELECT id FROM contents c WHERE NOT EXISTS (SELECT 1 FROM versions v WHERE v.content = c.id)");
    if (!unreferenced) return fail(unreferenced.error());
    for (const std::int64_t content : *unreferenced) {
        auto change = remove_content(content);
        if (!change) return fail(change.error());
        size += *change;
    }
    return unreferenced->size();
}

Result<TrimReport> HistoryStore::trim(std::int64_t now_ms, const RetentionPolicy& policy) {
    // The budget counts packed texts.
    if (auto packed = pack(); !packed) return fail(packed.error());
    auto transaction = Transaction::begin(db_);
    if (!transaction) return fail(transaction.error());
    std::vector<AgedVersion> all;
    {
        auto query = db_.query("SELECT id, path, time_ms FROM versions");
        if (!query) return fail(query.error());
        for (;;) {
            auto row = query->step();
            if (!row) return fail(row.error());
            if (!*row) break;
            all.push_back({query->integer(0), std::string(query->text(1)), query->integer(2)});
        }
    }
    TrimReport report;
    const auto remove_version = [&](std::int64_t id) -> Status {
        auto erase = db_.query("DELETE FROM versions WHERE id = ?");
        if (!erase) return fail(erase.error());
        erase->bind(1, id);
        return erase->run();
    };
    const std::vector<std::int64_t> aged = aged_out(all, now_ms, policy);
    for (const std::int64_t id : aged) {
        if (auto done = remove_version(id); !done) return fail(done.error());
    }
    report.versions_removed = aged.size();
    auto measured = size_bytes();
    if (!measured) return fail(measured.error());
    std::int64_t size = static_cast<std::int64_t>(*measured);
    auto removed = remove_unreferenced(size);
    if (!removed) return fail(removed.error());
    report.contents_removed = *removed;

    if (static_cast<std::uint64_t>(size) > policy.budget_bytes) {
        const std::unordered_set<std::int64_t> gone(aged.begin(), aged.end());
        std::erase_if(all, [&](const AgedVersion& version) { return gone.contains(version.id); });
        // One version at a time, so no more goes than the budget needs; its
        // text goes with it once no other version shares it.
        for (const std::int64_t id : budget_order(std::move(all), policy)) {
            if (static_cast<std::uint64_t>(size) <= policy.budget_bytes) break;
            const auto found = db_.integer("SELECT content FROM versions WHERE id = ?", id);
            if (!found) return fail(found.error());
            const std::int64_t content = found->value_or(0);
            if (auto done = remove_version(id); !done) return fail(done.error());
            ++report.versions_removed;
            const auto shared = db_.integer("SELECT 1 FROM versions WHERE content = ? LIMIT 1", content);
            if (!shared) return fail(shared.error());
            if (*shared) continue;
            auto change = remove_content(content);
            if (!change) return fail(change.error());
            size += *change;
            ++report.contents_removed;
        }
    }
    if (auto done = transaction->commit(); !done) return fail(done.error());
    if (auto released = release_free_pages(); !released) return fail(released.error());
    report.size_bytes = static_cast<std::uint64_t>(size);
    return report;
}

Status HistoryStore::check_integrity() {
    auto query = db_.query("PRAGMA integrity_check");
    if (!query) return fail(query.error());
    auto row = query->step();
    if (!row) return fail(row.error());
    const std::string verdict = *row ? std::string(query->text(0)) : std::string("no answer");
    if (verdict != "ok") {
        return fail("The local history at " + db_.path().string() + " is damaged (" + verdict +
                    "). Move the file aside to start a new history.");
    }
    return {};
}

Result<std::filesystem::path> set_aside_damaged(const std::filesystem::path& database, std::int64_t now_ms) {
    const std::filesystem::path aside = database.string() + ".damaged-" + std::to_string(now_ms);
    if (::rename(database.c_str(), aside.c_str()) != 0) return fail(last_system_error());
    // Its journal belongs to it, not to the history that starts next.
    for (const char* suffix : {"-wal", "-shm", "-spool"}) {
        const std::filesystem::path extra = database.string() + suffix;
        if (::rename(extra.c_str(), (aside.string() + suffix).c_str()) != 0 && errno != ENOENT) {
            return fail(last_system_error());
        }
    }
    return aside;
}

}  // namespace quorvane
