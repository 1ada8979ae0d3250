// The local history on a real SQLite file in a temporary folder: versions
// kept and read back, one stored text per distinct content, renames, deletes,
// and what a damaged or foreign file gives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "history/content_codec.hpp"
#include "history/history_location.hpp"
#include "history/history_store.hpp"
#include "history_disk.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::in_child_with_file_size_limit;
using testing::note_text;
using testing::on_disk;
using testing::random_bytes;
using testing::read_text;
using testing::TempDir;
namespace fs = std::filesystem;
using testing::write_text;

// Keeps the order the store answered in, so comparing the ids also checks that the newest version
// comes first.
std::vector<std::int64_t> ids_of(const std::vector<VersionInfo>& versions) {
    std::vector<std::int64_t> ids;
    for (const auto& version : versions) ids.push_back(version.id);
    return ids;
}

// Reads the paths through a connection of its own while the store is still open, so the rename
// test sees what was committed to the file and not what the store answers. A path with several
// versions counts once.
std::set<std::string> paths_on_disk(const fs::path& database) {
    sqlite3* db = nullptr;
    std::set<std::string> paths;
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT DISTINCT path FROM versions", -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // SQLite owns the column's bytes and may drop them at the next step or at finalize, so
        // they are copied into a string here.
        paths.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    // The statement goes before the connection: sqlite3_close_v2 with a statement still alive
    // would keep the connection open until that statement is finalized.
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    return paths;
}

TEST(HistoryStore, RecordsListsAndReadsBackEveryVersionStoringEachTextOnce) {
    TempDir dir;
    // Neither data nor data/history exists yet, so open() has to make both folders before SQLite
    // can make the file.
    const fs::path database = dir / "data/history/vault.sqlite";
    {
        auto store = HistoryStore::open(database);
        ASSERT_TRUE(store) << store.error().message;
        struct stat folder {};
        ASSERT_EQ(::stat((dir / "data/history").c_str(), &folder), 0);
        // The mask drops the file type bits and leaves the permissions: full access for the owner,
        // none for group and others.
        EXPECT_EQ(folder.st_mode & 0777, 0700u) << "the history holds every note's text";
        EXPECT_EQ(on_disk(database, "PRAGMA user_version"), 2);
        // The journal mode is a word and on_disk is compared with a number, so the query counts
        // the rows that say wal. WAL mode is recorded in the file itself, so it holds for other
        // connections too.
        EXPECT_EQ(on_disk(database, "SELECT count(*) FROM pragma_journal_mode WHERE journal_mode = 'wal'"), 1);

        const auto one = store->record("a.md", "one", Origin::Typed, 1000);
        const auto two = store->record("a.md", "two", Origin::AiEdit, 2000);
        ASSERT_TRUE(one && two);
        EXPECT_EQ(on_disk(database, "SELECT count(*) FROM versions"), 2);
        // The same text again adds nothing and answers the newest version.
        EXPECT_EQ(store->record("a.md", "two", Origin::Typed, 3000), *two);
        EXPECT_EQ(on_disk(database, "SELECT count(*) FROM versions"), 2);
        // Another note with the same text shares the stored text.
        const auto shared = store->record("b.md", "two", Origin::Outside, 4000);
        ASSERT_TRUE(shared);
        // Three versions, two for a.md and one for b.md, over two distinct texts: "two" is held
        // once and used by both notes.
        EXPECT_EQ(on_disk(database, "SELECT count(*) FROM versions"), 3);
        EXPECT_EQ(on_disk(database, "SELECT count(*) FROM contents"), 2);

        const auto listed = store->versions("a.md");
        ASSERT_TRUE(listed);
        ASSERT_EQ(listed->size(), 2u);
        EXPECT_EQ(ids_of(*listed), (std::vector<std::int64_t>{two.value(), one.value()}));
        EXPECT_EQ((*listed)[0].time_ms, 2000);
        EXPECT_EQ((*listed)[0].origin, Origin::AiEdit);
        EXPECT_EQ((*listed)[0].size, 3u);
        EXPECT_EQ(store->text(*one), "one");
        EXPECT_EQ(store->text(*shared), "two");
        // The shared version was the last one recorded, so an id 100 above it belongs to no
        // version and must give NotFound, not an empty text.
        const auto missing = store->text(*shared + 100);
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
    }
    // Reopened: everything is still there.
    auto store = HistoryStore::open(database);
    // The block above ended the first store's life, so this one has to read from the file whatever
    // it answers.
    ASSERT_TRUE(store) << store.error().message;
    EXPECT_EQ(store->versions("a.md")->size(), 2u);
    EXPECT_EQ(store->versions("b.md")->front().origin, Origin::Outside);
}

// Each text goes in as a further version of the same note, so front() is the one just recorded and
// each differs from the version before it.
TEST(HistoryStore, EveryKindOfTextComesBackExactly) {
    TempDir dir;
    auto store = HistoryStore::open(dir / "h.sqlite");
    ASSERT_TRUE(store) << store.error().message;
    // The first of each pair only names the case in a failure. The text with zero bytes is given
    // its length, 5, since a string built from the bare literal would end after the "a".
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"empty", ""},
        {"unicode", "Grüße, 東京 — ✓\r\nline two\n"},
        {"zero bytes", std::string("a\0b\0c", 5)},
        {"incompressible, 300 KB", random_bytes(1, 300 * 1024)},
        {"large note, 200 KB", note_text(2, 0, 200 * 1024)},
        {"large note edited", note_text(2, 1, 200 * 1024)},
    };
    // Times run from 1 to 6, so the version just written is also the newest by time.
    std::int64_t time = 0;
    for (const auto& [name, text] : texts) {
        const auto id = store->record("note.md", text, Origin::Typed, ++time);
        ASSERT_TRUE(id) << name << ": " << id.error().message;
        EXPECT_EQ(store->text(*id), text) << name;
        // The size listed is that of the text itself in bytes, not characters, and not of its
        // stored form: "ü" counts as two.
        EXPECT_EQ(store->versions("note.md")->front().size, text.size()) << name;
    }
}

// Records 60 edits of one note and packs twice, after the 30th and after the last, then checks
// that the texts are unchanged, that the chains of deltas stay short, and that both the stored
// size and the closed file shrink.
TEST(HistoryStore, PackingStoresSmallEditsAsShortDeltasInBoundedChains) {
    TempDir dir;
    const fs::path database = dir / "h.sqlite";
    auto store = HistoryStore::open(database);
    ASSERT_TRUE(store) << store.error().message;
    std::vector<std::pair<std::int64_t, std::string>> recorded;
    // Bytes of all the texts as they were given; the size limits further down are fractions of
    // this.
    std::uint64_t raw = 0;
    for (int edit = 0; edit < 60; ++edit) {
        // The edit's number in the first line makes each text different. A text equal to the
        // newest version would add no version, and the counts of 30 below would not hold.
        std::string text = "edit " + std::to_string(edit) + "\n" + note_text(9, edit, 10 * 1024);
        const auto id = store->record("note.md", text, Origin::Typed, edit);
        ASSERT_TRUE(id) << id.error().message;
        // Counted before the text is moved into the list on the next line, after which its size
        // can no longer be relied on.
        raw += text.size();
        recorded.emplace_back(*id, std::move(text));
        // Half way, some are packed already: the rest go on from them.
        if (edit == 29) EXPECT_EQ(store->pack(), 30u);
    }
    // Recorded as they are, until packed.
    EXPECT_EQ(on_disk(database, "SELECT count(*) FROM contents WHERE packed = 0"), 30);
    // pack() answers how many texts it packed: the 30 recorded since the first call, not all 60.
    // The call after it finds nothing left and answers 0.
    EXPECT_EQ(store->pack(), 30u);
    EXPECT_EQ(store->pack(), 0u);
    EXPECT_EQ(on_disk(database, "SELECT count(*) FROM contents WHERE packed = 0"), 0);
    // The unpacked table has to empty together with the packed flags; the two queries check both
    // records of the same fact.
    EXPECT_EQ(on_disk(database, "SELECT count(*) FROM unpacked"), 0);
    // Read after packing, so most of these texts have to be rebuilt from a base and its deltas,
    // and still match what was recorded.
    for (const auto& [id, text] : recorded) EXPECT_EQ(store->text(id), text) << "version " << id;
    // A reading goes through at most 16 earlier texts.
    EXPECT_LE(on_disk(database, "SELECT max(depth) FROM contents"), 16);
    // Of 60 texts more than 50 must rest on another, so at most 9 are stored whole. One whole text
    // followed by up to 16 deltas makes a chain of 17, and 60 texts in such chains need 4 whole
    // ones.
    EXPECT_GT(on_disk(database, "SELECT count(*) FROM contents WHERE base IS NOT NULL"), 50);
    // One text compressed by itself, the measure of what each version would cost without deltas.
    const std::uint64_t whole = deflate_text(recorded.front().second).size();
    EXPECT_LT(*store->size_bytes(), whole * 10) << "60 versions cost less than 10 whole compressed copies";
    EXPECT_LT(*store->size_bytes(), raw / 20);
    // The pages the recorded texts took go back to the disk once the file is closed.
    store = fail("closed");
    // Assigning an error to store destroyed the HistoryStore it held and so closed the file; the
    // size is measured only after that. The page counts are there to explain a failure.
    EXPECT_LT(fs::file_size(database), raw / 4) << on_disk(database, "PRAGMA page_count") << " pages, "
                                                << on_disk(database, "PRAGMA freelist_count") << " free, auto_vacuum "
                                                << on_disk(database, "PRAGMA auto_vacuum");
}

TEST(HistoryStore, ADeleteIsAVersionAndListsThePathUntilItComesBack) {
    TempDir dir;
    auto store = HistoryStore::open(dir / "h.sqlite");
    ASSERT_TRUE(store) << store.error().message;
    ASSERT_TRUE(store->record("a.md", "kept words", Origin::Typed, 1000));
    ASSERT_TRUE(store->record("notes/x.md", "x", Origin::Typed, 1000));
    ASSERT_TRUE(store->record("notes/y.md", "y", Origin::Typed, 1000));
    // Deleting a note records its last text again, as a delete.
    const auto deleted = store->record("a.md", "kept words", Origin::Deleted, 2000);
    ASSERT_TRUE(deleted);
    // The text equals the version before it, yet a second version appears: a delete is recorded
    // even where an ordinary repeat would add nothing.
    EXPECT_EQ(store->versions("a.md")->size(), 2u);
    EXPECT_EQ(store->text(*deleted), "kept words");
    // A folder's delete: the caller records each file under it.
    ASSERT_TRUE(store->record("notes/x.md", "x", Origin::Deleted, 3000));
    // Both files get the same time, 3000, as a folder's delete would give them, so time alone
    // cannot order them in the list.
    ASSERT_TRUE(store->record("notes/y.md", "y", Origin::Deleted, 3000));
    auto listed = store->recently_deleted();
    ASSERT_TRUE(listed);
    std::vector<std::string> paths;
    for (const auto& item : *listed) paths.push_back(item.path);
    // The latest delete comes first. y.md and x.md tie at 3000 and y.md, recorded after x.md,
    // leads; a.md, deleted at 2000, is last.
    EXPECT_EQ(paths, (std::vector<std::string>{"notes/y.md", "notes/x.md", "a.md"}));
    EXPECT_EQ(listed->back().time_ms, 2000);
    // The version listed is the delete itself, whose text is the note's last one, so it can be
    // handed straight to text() to bring the note back.
    EXPECT_EQ(listed->back().version, *deleted);
    // A path back on disk is no longer listed, whichever way it came back.
    listed = store->recently_deleted([](const std::string& path) { return path == "notes/x.md"; });
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 2u);
    ASSERT_TRUE(store->record("a.md", "kept words", Origin::Restore, 4000));
    EXPECT_EQ(store->versions("a.md")->size(), 3u);
    // Without the function nothing counts as being on disk, so notes/x.md is listed again beside
    // notes/y.md. a.md is gone from the list because its newest version is now a restore.
    EXPECT_EQ(store->recently_deleted()->size(), 2u);
}

TEST(HistoryStore, ARenameCarriesTheHistoryOfAFileOrOfEverythingUnderAFolder) {
    TempDir dir;
    const fs::path database = dir / "h.sqlite";
    auto store = HistoryStore::open(database);
    ASSERT_TRUE(store) << store.error().message;
    // notes-old/z.md and notes.md begin with "notes" without lying under it, which a plain prefix
    // match would get wrong. "café" is 4 characters but 5 bytes in UTF-8, so a prefix measured in
    // one unit and cut in the other would spoil the new path.
    for (const char* path : {"a.md", "notes/x.md", "notes/sub/y.md", "notes-old/z.md", "notes.md", "café/é.md"}) {
        ASSERT_TRUE(store->record(path, std::string("text of ") + path, Origin::Typed, 1));
    }
    const auto x_versions = ids_of(*store->versions("notes/x.md"));
    struct Case {
        const char* from;
        const char* to;
        // Every path in the table after this step, not only the renamed ones, so a path moved by
        // mistake shows as well.
        std::set<std::string> after;
    };
    const std::vector<Case> cases = {
        {"a.md", "b.md", {"b.md", "notes/x.md", "notes/sub/y.md", "notes-old/z.md", "notes.md", "café/é.md"}},
        // Only what is under the folder: not "notes-old/" nor "notes.md".
        {"notes", "archive/notes",
         {"b.md", "archive/notes/x.md", "archive/notes/sub/y.md", "notes-old/z.md", "notes.md", "café/é.md"}},
        {"café", "cafés",
         {"b.md", "archive/notes/x.md", "archive/notes/sub/y.md", "notes-old/z.md", "notes.md", "cafés/é.md"}},
        {"nothing-here", "elsewhere",
         {"b.md", "archive/notes/x.md", "archive/notes/sub/y.md", "notes-old/z.md", "notes.md", "cafés/é.md"}},
    };
    // The cases run in order on one store and each expects the renames before it to have happened;
    // moving or removing one changes the sets after it.
    for (const auto& [from, to, after] : cases) {
        // The last case renames a path with no history. That succeeds and changes nothing.
        ASSERT_TRUE(store->rename(from, to)) << from;
        EXPECT_EQ(paths_on_disk(database), after) << from << " -> " << to;
    }
    // The ids are the ones from before the rename: the versions change their path and are not
    // recorded anew.
    EXPECT_EQ(ids_of(*store->versions("archive/notes/x.md")), x_versions);
    EXPECT_TRUE(store->versions("notes/x.md")->empty());
    // The text still names the old path, since a rename touches where a version belongs and not
    // what it says.
    EXPECT_EQ(store->text(store->versions("cafés/é.md")->front().id), "text of café/é.md");
}

TEST(HistoryStore, ClearForgetsEverythingAndGivesTheSpaceBack) {
    TempDir dir;
    const fs::path database = dir / "h.sqlite";
    auto store = HistoryStore::open(database);
    ASSERT_TRUE(store) << store.error().message;
    // Random bytes from a different seed each time, so no two texts are shared and compression
    // gains nothing: 20 times 64 KB is 1,310,720 bytes.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(store->record("n.md", random_bytes(i, 64 * 1024), Origin::Typed, i));
    EXPECT_GE(*store->size_bytes(), 20u * 64 * 1024);
    ASSERT_TRUE(store->clear());
    // Exactly 0 although the file still holds its empty tables: size_bytes() counts stored texts,
    // not the file's length, which is checked apart below.
    EXPECT_EQ(*store->size_bytes(), 0u);
    EXPECT_EQ(on_disk(database, "SELECT count(*) FROM versions"), 0);
    EXPECT_EQ(on_disk(database, "SELECT count(*) FROM contents"), 0);
    // The store is still open here, so clear() itself has to shrink the file and cannot leave that
    // to the closing.
    EXPECT_LT(fs::file_size(database), 64u * 1024);
    ASSERT_TRUE(store->record("n.md", "again", Origin::Typed, 100));
}

TEST(HistoryStore, ADamagedOrForeignFileIsAnErrorAndIsLeftForTheUser) {
    TempDir dir;
    const fs::path database = dir / "h.sqlite";
    // Leaves a closed history of 30 versions, about 240 KB, so that there are plenty of pages to
    // damage. The store ends with the lambda, before the file is altered.
    const auto healthy_history = [&] {
        auto store = HistoryStore::open(database);
        for (int i = 0; i < 30; ++i) (void)store->record("n.md", random_bytes(i, 8 * 1024), Origin::Typed, i);
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* words;  // what the message tells the user
    };
    const std::vector<Case> cases = {
        {"not a database", [&] { write_text(database, random_bytes(5, 8192)); }, "is damaged"},
        {"pages overwritten",
         [&] {
             healthy_history();
             // Writing starts at byte 8192 and goes on at 8199, 8206 and so on, so each later page
             // of 4096 bytes is hit hundreds of times while the first two stay intact.
             std::string bytes = read_text(database);
             // The header stays; the pages after the schema do not.
             for (std::size_t i = 4096 * 2; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(i * 31);
             write_text(database, bytes);
         },
         "is damaged"},
        {"another program's database",
         [&] {
             sqlite3* db = nullptr;
             sqlite3_open(database.c_str(), &db);
             // A sound SQLite file whose user_version is 0, the value a new empty database has
             // too, so the version alone cannot show that it is foreign.
             sqlite3_exec(db, "CREATE TABLE accounts(id INTEGER)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         "is not a Quorvane local history"},
        {"a newer schema",
         [&] {
             healthy_history();
             sqlite3* db = nullptr;
             sqlite3_open(database.c_str(), &db);
             // The history itself is intact and only its version, 99 against the 2 written today,
             // makes it unreadable here.
             sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         "newer version of Quorvane"},
    };
    for (const auto& [name, make, words] : cases) {
        SCOPED_TRACE(name);
        // Removes what the case before left: its database, the file set aside, and any -wal or
        // -shm files that SQLite would otherwise take for part of the new one.
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        make();
        // Taken before the store first touches the file, to compare with afterwards.
        const std::string bytes = read_text(database);
        // Damage shows at the open or, deeper in the file, at the latest in the check.
        Status outcome = [&]() -> Status {
            // The store lives only inside this lambda, so it is closed again, with whatever
            // closing might write, before the bytes are compared. The first step that fails gives
            // the outcome.
            auto store = HistoryStore::open(database);
            if (!store) return fail(store.error());
            if (auto listed = store->versions("n.md"); !listed) return fail(listed.error());
            return store->check_integrity();
        }();
        ASSERT_FALSE(outcome);
        EXPECT_NE(outcome.error().message.find(words), std::string::npos) << outcome.error().message;
        // The user has to be able to find the file, so the message names its full path.
        EXPECT_NE(outcome.error().message.find(database.string()), std::string::npos) << outcome.error().message;
        // Left for the user, byte for byte: it may still be recovered.
        EXPECT_TRUE(read_text(database) == bytes) << "the file was changed";
        // Set aside, a new history starts in its place and the old file stays beside it.
        const auto aside = set_aside_damaged(database, 42);
        ASSERT_TRUE(aside) << aside.error().message;
        EXPECT_TRUE(read_text(*aside) == bytes) << "the file set aside differs";
        auto fresh = HistoryStore::open(database);
        ASSERT_TRUE(fresh) << fresh.error().message;
        // Empty even where the old file held 30 versions of n.md: nothing is carried over from the
        // file set aside.
        EXPECT_TRUE(fresh->versions("n.md")->empty());
        ASSERT_TRUE(fresh->record("n.md", "new", Origin::Typed, 1));
    }
}

TEST(HistoryStore, OpensAgainAfterItsFileWasDeletedAndFailsAsAValueWhereNoFileCanBe) {
    TempDir dir;
    const fs::path database = dir / "h.sqlite";
    {
        auto store = HistoryStore::open(database);
        ASSERT_TRUE(store && store->record("n.md", "text", Origin::Typed, 1));
    }
    // The -wal and -shm files may or may not exist after a clean close; fs::remove answers false
    // for a missing file and does not throw.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(database.string() + suffix);
    {
        auto store = HistoryStore::open(database);
        ASSERT_TRUE(store) << store.error().message;
        EXPECT_TRUE(store->versions("n.md")->empty());
        EXPECT_TRUE(store->record("n.md", "text", Origin::Typed, 2));
    }
    write_text(dir / "a-file", "not a folder");
    // A folder cannot be made beneath a regular file, whoever asks, so this fails for root as
    // well.
    const auto blocked = HistoryStore::open(dir / "a-file/history/h.sqlite");
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().message.find("could not be made"), std::string::npos) << blocked.error().message;
    ::chmod(dir.path().c_str(), 0500);
    // Tried while the folder may not be written to, so "locked" cannot be made in it. The mode is
    // put back before the result is checked, because a failing ASSERT leaves the test at once.
    const auto refused = HistoryStore::open(dir / "locked/h.sqlite");
    ::chmod(dir.path().c_str(), 0700);
    if (::geteuid() != 0) {  // root writes anywhere
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, ErrorKind::Permission);
    }
}

TEST(HistoryLocation, OneFilePerVaultUnderTheDataFolder) {
    TempDir dir;
    fs::create_directories(dir / "vault");
    fs::create_directories(dir / "other");
    const fs::path data = dir / "data";
    const fs::path path = history_database_path(data, dir / "vault");
    EXPECT_EQ(path.parent_path(), data / "history");
    EXPECT_EQ(path.extension(), ".sqlite");
    EXPECT_EQ(path.stem().string().size(), 64u);
    // Only lower-case hex digits, so no slash, space or accent from the vault's path can get into
    // the file name.
    EXPECT_EQ(path.stem().string().find_first_not_of("0123456789abcdef"), std::string::npos);
    // Two spellings of one folder, one history; another folder, another.
    EXPECT_EQ(history_database_path(data, dir.path().string() + "/vault/"), path);
    // A path with ".." in it names the same folder and so must lead to the same file.
    EXPECT_EQ(history_database_path(data, dir / "other/../vault"), path);
    EXPECT_NE(history_database_path(data, dir / "other"), path);
    // Without a data folder given: $XDG_DATA_HOME/quorvane, read in a child
    // since GLib reads the variable once.
    const std::string answered = in_child_with_file_size_limit(1 << 20, [&] {
        ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
        // The form without a data folder. The variable is set in the child alone, so the other
        // tests in this process keep their environment.
        return history_database_path(dir / "vault").string();
    });
    // The file name equals the one from the first call, so it depends on the vault and not on the
    // data folder.
    EXPECT_EQ(answered, (dir / "xdg/quorvane/history" / path.filename()).string());
}

}  // namespace
}  // namespace quorvane
