// The live vault index against the scan it replaces: the same links records
// over generated vaults full of namesakes, after storms of outside changes
// heard through the real watcher, after the core's own commands, and after a
// restart from its database (warm, damaged, or for another vault).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "index/index_store.hpp"
#include "index/vault_index.hpp"
#include "run/command_table.hpp"
#include "index_settled.hpp"
#include "temp_dir.hpp"
#include "vault/listing.hpp"
#include "watcher/vault_watcher.hpp"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::write_text;

bool same_record(const LinksRecord& a, const LinksRecord& b) {
    if (a.tags != b.tags || a.backlinks != b.backlinks || a.outgoing.size() != b.outgoing.size()) return false;
    for (std::size_t i = 0; i < a.outgoing.size(); ++i) {
        if (a.outgoing[i].label != b.outgoing[i].label || a.outgoing[i].path != b.outgoing[i].path) return false;
    }
    return true;
}

std::string shown(const LinksRecord& r) { return links_record_json(r).text; }

// Every listed file (and a few unlisted paths) answered by the index and by a fresh scan;
// the first difference, or nothing.
std::optional<std::string> difference(VaultIndex& index, const VaultState& state) {
    auto files = list_files(state);
    if (!files) return "the vault cannot be listed: " + files.error().message;
    std::vector<std::string> paths = *files;
    paths.insert(paths.end(), {"missing.md", "dir", ""});
    for (const auto& path : paths) {
        const auto indexed = index.links_for(path);
        if (index.last_source() != VaultIndex::Source::Index) return "answered by a scan: " + path;
        const auto scanned = links_for(state, path);
        if (!indexed || !scanned) return "a failure for " + path;
        if (!same_record(*indexed, *scanned)) return path + "\n index " + shown(*indexed) + "\n scan  " + shown(*scanned);
    }
    return std::nullopt;
}

// A vault made to confuse resolution: names differing in case and
// extension, the same stem in several folders, folders with dots, images
// beside notes, and links by name, stem, path, tail, anchor and label, some
// in code where they do not count.
class VaultMaker {
public:
    explicit VaultMaker(unsigned seed) : random_(seed) {}

    std::string path() {
        static const std::vector<std::string> folders = {"", "", "dir/", "dir/sub/", "Other/", "v1.2/", "v1.2/deep/", "DIR/"};
        static const std::vector<std::string> names = {"Alpha", "alpha", "Beta", "note", "Note", "a.b", "Gamma one",
                                                       "delta", "Index", "x"};
        static const std::vector<std::string> extensions = {".md", ".md", ".md", ".txt", ".MD", ".png", ".html"};
        return pick(folders) + pick(names) + pick(extensions);
    }

    std::string text(const std::vector<std::string>& known) {
        std::string out;
        const int pieces = std::uniform_int_distribution(0, 7)(random_);
        for (int i = 0; i < pieces; ++i) {
            const std::string target = target_for(known.empty() ? path() : pick(known));
            switch (std::uniform_int_distribution(0, 9)(random_)) {
                case 0: out += "Tags #Idea and #idea, #tag-" + std::to_string(i) + ".\n"; break;
                case 1: out += "`[[" + target + "]]` is code.\n"; break;
                case 2: out += "[[" + target + "|a label]]\n"; break;
                case 3: out += "[[" + target + "#Heading]] and [[#Local]]\n"; break;
                case 4: out += "[[Missing note]] #missing\n"; break;
                default: out += "See [[" + target + "]] twice [[" + target + "]].\n"; break;
            }
        }
        return out;
    }

    std::mt19937& random() { return random_; }
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(random_)];
    }

private:
    std::string target_for(const std::string& path) {
        const auto slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const std::string stem = name.substr(0, name.rfind('.'));
        std::string target;
        switch (std::uniform_int_distribution(0, 5)(random_)) {
            case 0: target = name; break;
            case 1: target = path; break;
            case 2: target = path.substr(0, path.rfind('.')); break;
            case 3: target = (slash == std::string::npos ? "" : "sub/") + stem; break;
            default: target = stem; break;
        }
        if (std::uniform_int_distribution(0, 3)(random_) == 0) {
            for (char& c : target) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return target;
    }
    std::mt19937 random_;
};

std::vector<std::string> make_vault(const std::filesystem::path& root, VaultMaker& maker, int count) {
    std::set<std::string> paths;
    while (static_cast<int>(paths.size()) < count) paths.insert(maker.path());
    const std::vector<std::string> list(paths.begin(), paths.end());
    for (const auto& path : list) write_text(root / path, maker.text(list));
    return list;
}

TEST(VaultIndex, AnswersAsTheScanOverGeneratedVaults) {
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        TempDir dir;
        VaultMaker maker(seed);
        make_vault(dir.path(), maker, 60);
        write_text(dir / ".gitignore", "Other/Beta.md\n");
        ASSERT_EQ(::mkfifo((dir / "pipe.md").c_str(), 0644), 0);  // never opened for reading: left out as by the scan
        std::filesystem::create_symlink("/etc/hostname", dir / "outside.md");
        VaultState state{dir.path()};
        VaultIndex index(state, {});
        ASSERT_TRUE(index.wait_current(60s)) << seed;
        const auto differs = difference(index, state);
        EXPECT_FALSE(differs) << "seed " << seed << ": " << *differs;
    }
}

// Changes by another program, heard only through the watcher as the host hears them.
TEST(VaultIndex, StaysEqualToAFreshScanThroughOutsideChanges) {
    TempDir dir;
    VaultMaker maker(11);
    auto known = make_vault(dir.path(), maker, 80);
    VaultState state{dir.path()};
    VaultIndex index(state, {});
    VaultWatcher watcher(state, [&](const ChangeReport& report) { testing::tell(index, report.seen); },
                         VaultWatcher::Timing{.throttle = 50ms, .retarget = 100ms, .unwatched_poll = 100ms});
    ASSERT_TRUE(index.wait_current(60s));
    auto& random = maker.random();
    int done = 0;
    for (int round = 0; round < 4; ++round) {
        for (int step = 0; step < 250; ++step, ++done) {
            const auto root = dir.path();
            const std::string some = maker.pick(known);
            switch (std::uniform_int_distribution(0, 9)(random)) {
                case 0: case 1: {  // a new note (never written into a pipe: that would wait for a reader)
                    const std::string path = maker.path();
                    if (std::filesystem::exists(std::filesystem::symlink_status(root / path)) &&
                        !std::filesystem::is_regular_file(std::filesystem::symlink_status(root / path))) {
                        break;
                    }
                    write_text(root / path, maker.text(known));
                    known.push_back(path);
                    break;
                }
                case 2:  // a deletion
                    std::filesystem::remove(root / some);
                    break;
                case 3: {  // a move, sometimes of a whole folder
                    const std::string to = maker.path();
                    std::error_code error;
                    if (std::uniform_int_distribution(0, 4)(random) == 0) {
                        std::filesystem::rename(root / "v1.2", root / ("moved" + std::to_string(done)), error);
                    } else {
                        std::filesystem::create_directories((root / to).parent_path(), error);
                        std::filesystem::rename(root / some, root / to, error);
                    }
                    known.push_back(to);
                    break;
                }
                case 4:  // a note replaced by a pipe, or by a link out of the vault: neither is ever read
                    if (std::filesystem::remove(root / some)) {
                        if (step % 2) ::mkfifo((root / some).c_str(), 0644);
                        else std::filesystem::create_symlink("/etc/hostname", root / some);
                    }
                    break;
                default:  // a write in place (same size often: only the stamp tells)
                    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(root / some))) {
                        std::ofstream(root / some, std::ios::in | std::ios::out) << "[[" << maker.pick(known) << "]] #w";
                    }
                    break;
            }
        }
        const auto differs = testing::difference_once_settled(index, [&] { return difference(index, state); });
        EXPECT_FALSE(differs) << "after " << done << " changes: " << *differs;
    }
}

// The watcher's paths are all the index looks at: after each kind of change
// it equals a fresh scan without listing the vault again, and only a report
// past the cap (or of the ignore file) takes a full pass.
TEST(VaultIndex, TakesInOnlyThePathsTheWatcherSaw) {
    TempDir dir;
    TempDir outside;
    VaultMaker maker(5);
    auto known = make_vault(dir.path(), maker, 60);
    write_text(outside / "incoming/Alpha.md", "[[Beta]] [[note]] #in");
    write_text(outside / "incoming/sub/Beta.md", "[[Alpha]] [[incoming/Alpha]]");
    write_text(dir / ".stash/Gamma one.md", "[[Beta]] [[Index]] #stashed");
    write_text(outside / "linked.md", "[[Beta]] out of the vault");
    VaultState state{dir.path()};
    VaultIndex index(state, {});
    VaultWatcher watcher(state, [&](const ChangeReport& report) { testing::tell(index, report.seen); },
                         VaultWatcher::Timing{.throttle = 1000ms, .retarget = 100ms, .unwatched_poll = 100ms});
    ASSERT_TRUE(index.wait_current(60s));
    // The first report after the watch starts cannot tell what came before it.
    write_text(dir / "first.md", "[[Beta]]");
    auto differs = testing::difference_once_settled(index, [&] { return difference(index, state); });
    ASSERT_FALSE(differs) << *differs;
    const auto passes = index.full_passes();

    const std::pair<const char*, std::function<void()>> steps[] = {
        {"a folder moved in from outside the vault", [&] { std::filesystem::rename(outside / "incoming", dir / "incoming"); }},
        {"a folder deleted", [&] { std::filesystem::remove_all(dir / "dir"); }},
        {"a hidden folder shown by a rename", [&] { std::filesystem::rename(dir / ".stash", dir / "stash"); }},
        {"a folder moved within the vault", [&] { std::filesystem::rename(dir / "incoming", dir / "stash/incoming"); }},
        {"a folder moved out of the vault", [&] { std::filesystem::rename(dir / "stash", outside / "stash"); }},
        {"a note replaced by a link out of the vault and another by a pipe",
         [&] {
             std::filesystem::remove(dir / "first.md");
             std::filesystem::create_symlink(outside / "linked.md", dir / "first.md");
             for (const auto& path : known) {
                 if (std::filesystem::remove(dir / path)) {
                     ASSERT_EQ(::mkfifo((dir / path).c_str(), 0644), 0);
                     break;
                 }
             }
         }},
        {"a folder replaced by a file of its name",
         [&] {
             std::filesystem::remove_all(dir / "v1.2");
             write_text(dir / "v1.2", "[[Beta]]");
         }},
        {"a file replaced by a folder of its name",
         [&] {
             std::filesystem::remove(dir / "v1.2");
             write_text(dir / "v1.2/Beta.md", "[[Alpha]]");
         }},
    };
    for (const auto& [what, step] : steps) {
        step();
        differs = testing::difference_once_settled(index, [&] { return difference(index, state); });
        EXPECT_FALSE(differs) << what << ": " << *differs;
        EXPECT_EQ(index.full_passes(), passes) << what;
    }

    // Waits for the index to list the vault once more than `passes` times.
    const auto listed_again = [&](std::size_t passes) {
        for (const auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
            if (index.full_passes() > passes) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    // The ignore file decides what is listed: a full pass.
    write_text(dir / ".gitignore", "Other\nmany\n");
    EXPECT_TRUE(listed_again(passes));
    differs = testing::difference_once_settled(index, [&] { return difference(index, state); });
    EXPECT_FALSE(differs) << "the ignore file: " << *differs;
    // More paths in one report than the watcher tells one by one (left out of the listing, so the
    // comparison stays short): the index lists the vault once more.
    const auto before_many = index.full_passes();
    for (int i = 0; i < 6000; ++i) write_text(dir / "many" / ("n" + std::to_string(i) + ".md"), "[[Beta]]");
    write_text(dir / "after many.md", "[[Alpha]]");
    EXPECT_TRUE(listed_again(before_many));
    differs = testing::difference_once_settled(index, [&] { return difference(index, state); });
    EXPECT_FALSE(differs) << "past the cap: " << *differs;
}

TEST(VaultIndex, ReadsAgainOnlyWhatChanged) {
    TempDir dir;
    for (int i = 0; i < 40; ++i) write_text(dir / ("n" + std::to_string(i) + ".md"), "[[Target]] #t");
    write_text(dir / "Target.md", "aaaa");
    VaultState state{dir.path()};
    VaultIndex index(state, {.data_dir = {}, .threads = 0, .settle = 0ns});
    ASSERT_TRUE(index.wait_current(60s));
    const auto first = index.files_read();
    EXPECT_EQ(first, 41u);
    index.note_changed();
    ASSERT_TRUE(index.wait_current(60s));
    EXPECT_EQ(index.files_read(), first);  // checked, none read

    // Written by the core: only that file is read again, and the next answer has it.
    write_text(dir / "n3.md", "no links");
    index.note_written("n3.md");
    const auto record = index.links_for("Target.md");
    ASSERT_TRUE(record);
    EXPECT_EQ(index.last_source(), VaultIndex::Source::Index);
    EXPECT_EQ(record->backlinks.size(), 39u);
    EXPECT_EQ(index.files_read(), first + 1);
}

TEST(VaultIndex, AFileRewrittenWithinAClockTickIsReadAgain) {
    TempDir dir;
    write_text(dir / "a.md", "[[b]]");
    write_text(dir / "b.md", "");
    write_text(dir / "c.md", "");
    VaultState state{dir.path()};
    VaultIndex index(state, {});  // the real settle time: a file this fresh is never trusted by its stamp
    ASSERT_TRUE(index.wait_current(60s));
    for (const char* text : {"[[c]]", "[[b]]", "[[c]]"}) {  // same size, same second
        write_text(dir / "a.md", text);
        index.note_changed();
        const auto c = index.links_for("c.md");
        ASSERT_TRUE(c);
        EXPECT_EQ(c->backlinks, std::string(text) == "[[c]]" ? std::vector<std::string>{"a.md"} : std::vector<std::string>{}) << text;
    }
}

TEST(VaultIndex, RestartsWarmFromItsDatabase) {
    TempDir vault;
    TempDir data;
    for (int i = 0; i < 30; ++i) write_text(vault / ("n" + std::to_string(i) + ".md"), "[[Hub]] #n" + std::to_string(i));
    write_text(vault / "Hub.md", "#hub");
    VaultState state{vault.path()};
    const VaultIndex::Options options{.data_dir = data.path(), .threads = 0, .settle = 0ns};
    {
        VaultIndex index(state, options);
        ASSERT_TRUE(index.wait_current(60s));
        EXPECT_EQ(index.files_read(), 31u);
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(index_database_path(data.path(), vault.path())));
    // While it was closed: one note changed, one gone, one new.
    write_text(vault / "n1.md", "nothing now");
    std::filesystem::remove(vault / "n2.md");
    write_text(vault / "new.md", "[[hub]]");
    {
        VaultIndex index(state, options);
        ASSERT_TRUE(index.wait_current(60s));
        EXPECT_EQ(index.files_read(), 2u);  // the changed note and the new one; the rest only checked
        const auto differs = difference(index, state);
        EXPECT_FALSE(differs) << *differs;
    }
    // No database can be made where the data folder should be: the index works in memory.
    {
        write_text(data / "blocked", "a file, not a folder");
        VaultIndex index(state, {.data_dir = data / "blocked", .threads = 0, .settle = 0ns});
        ASSERT_TRUE(index.wait_current(60s));
        const auto differs = difference(index, state);
        EXPECT_FALSE(differs) << *differs;
    }
    // A database damaged on disk is started anew, and the answers stay right.
    {
        std::ofstream(index_database_path(data.path(), vault.path()), std::ios::trunc) << "not a database at all";
        std::filesystem::remove(index_database_path(data.path(), vault.path()).string() + "-wal");
        VaultIndex index(state, options);
        ASSERT_TRUE(index.wait_current(60s));
        const auto differs = difference(index, state);
        EXPECT_FALSE(differs) << *differs;
    }
}

TEST(VaultIndex, AnotherVaultIsScannedUntilItsIndexIsReady) {
    TempDir one;
    TempDir two;
    write_text(one / "a.md", "[[b]]");
    write_text(one / "b.md", "");
    write_text(two / "x.md", "[[y]] [[b]]");
    write_text(two / "y.md", "");
    VaultState state{one.path()};
    VaultIndex index(state, {});
    ASSERT_TRUE(index.wait_current(60s));
    ASSERT_TRUE(state.replace_root(two.path()));
    const auto first = index.links_for("y.md");  // the index still holds the other vault
    ASSERT_TRUE(first);
    EXPECT_EQ(index.last_source(), VaultIndex::Source::Scan);
    EXPECT_EQ(first->backlinks, std::vector<std::string>{"x.md"});
    ASSERT_TRUE(index.wait_current(60s));
    const auto b = index.links_for("b.md");
    ASSERT_TRUE(b);
    EXPECT_EQ(index.last_source(), VaultIndex::Source::Index);
    EXPECT_TRUE(b->backlinks.empty());
    // The vault's folder deleted under it: the next answer already knows, never the old links.
    std::filesystem::remove_all(two.path());
    index.note_changed();
    const auto gone = index.links_for("y.md");
    const auto scanned = links_for(state, "y.md");
    ASSERT_EQ(bool(gone), bool(scanned));
    if (gone) EXPECT_TRUE(same_record(*gone, *scanned)) << shown(*gone);
}

// The core's own commands reach the index through the command table, without any watcher.
TEST(VaultIndex, TheCoresOwnCommandsAreInTheNextAnswer) {
    TempDir dir;
    write_text(dir / "Target.md", "");
    write_text(dir / "old.md", "[[Target]]");
    VaultState state{dir.path()};
    VaultIndex index(state, {});
    CommandContext context{state, {}};
    context.index = &index;
    ASSERT_TRUE(index.wait_current(60s));
    const auto backlinks = [&](const std::string& path) {
        const auto answer = command_table().dispatch(context, "links_for", Json{{"path", path}});
        EXPECT_TRUE(answer);
        EXPECT_EQ(index.last_source(), VaultIndex::Source::Index);
        return answer ? Json::parse(answer->text).at("backlinks").get<std::vector<std::string>>() : std::vector<std::string>{};
    };
    EXPECT_EQ(backlinks("Target.md"), std::vector<std::string>{"old.md"});
    ASSERT_TRUE(command_table().dispatch(context, "write_file", Json{{"path", "new.md"}, {"content", "[[target]]"}}));
    ASSERT_TRUE(command_table().dispatch(context, "write_file", Json{{"path", "old.md"}, {"content", "none"}}));
    EXPECT_EQ(backlinks("Target.md"), std::vector<std::string>{"new.md"});
    ASSERT_TRUE(command_table().dispatch(context, "move_path", Json{{"from", "Target.md"}, {"to", "sub/Target.md"}}));
    EXPECT_EQ(backlinks("sub/Target.md"), std::vector<std::string>{"new.md"});
    EXPECT_TRUE(backlinks("Target.md").empty());
    ASSERT_TRUE(command_table().dispatch(context, "delete_path", Json{{"path", "new.md"}, {"permanent", true}}));
    EXPECT_TRUE(backlinks("sub/Target.md").empty());
}

// A move, a delete and a new note of the core's own are taken in by their
// paths, never by a full pass; one that fails partway takes a full pass.
TEST(VaultIndex, TheCoresOwnMovesAndDeletesAreTakenInByTheirPaths) {
    TempDir dir;
    VaultMaker maker(29);
    make_vault(dir.path(), maker, 60);
    write_text(dir / "Hub.md", "the hub #hub");
    for (const char* linker : {"dir/one.md", "Other/two.md", "v1.2/deep/three.md"}) write_text(dir / linker, "see [[Hub]] #linker");
    VaultState state{dir.path()};
    VaultIndex index(state, {});
    CommandContext context{state, {}};
    context.index = &index;
    ASSERT_TRUE(index.wait_current(60s));
    ASSERT_EQ(difference(index, state), std::nullopt);
    const auto passes = index.full_passes();
    const std::vector<std::pair<std::string, Json>> commands = {
        {"move_with_links", {{"from", "Hub.md"}, {"to", "hubs/Main hub.md"}}},
        {"move_with_links", {{"from", "dir"}, {"to", "moved/dir"}}},
        {"move_path", {{"from", "Other"}, {"to", "Elsewhere"}}},
        {"create_file", {{"path", "new/Made.md"}, {"content", "[[Main hub]] [[one]]"}}},
        {"delete_path", {{"path", "v1.2"}, {"permanent", true}}},
        {"move_path", {{"from", "/new"}, {"to", "made/"}}},  // spelled otherwise: a full pass, and still equal
    };
    for (const auto& [name, args] : commands) {
        SCOPED_TRACE(name + " " + args.dump());
        const auto done = command_table().dispatch(context, name, args);
        ASSERT_TRUE(done) << done.error().message;
        EXPECT_EQ(difference(index, state), std::nullopt);
        EXPECT_EQ(index.full_passes(), passes + (args.dump().find("made/") != std::string::npos ? 1 : 0));
    }
    ASSERT_FALSE(command_table().dispatch(context, "move_path", Json{{"from", "nothing here.md"}, {"to", "x.md"}}));
    EXPECT_EQ(difference(index, state), std::nullopt);
    EXPECT_EQ(index.full_passes(), passes + 2);
}

// Moves with link rewriting in two copies of one vault: the one whose index
// narrows the files read rewrites exactly what the full scan rewrites.
TEST(VaultIndex, NarrowsTheRewriteOfAMoveToTheSameFiles) {
    for (const unsigned seed : {5u, 6u}) {
        TempDir plain_dir;
        TempDir indexed_dir;
        VaultMaker plain_maker(seed);
        VaultMaker indexed_maker(seed);
        make_vault(plain_dir.path(), plain_maker, 70);
        make_vault(indexed_dir.path(), indexed_maker, 70);
        VaultState plain_state{plain_dir.path()};
        VaultState indexed_state{indexed_dir.path()};
        CommandContext plain{plain_state, {}};
        CommandContext indexed{indexed_state, {}};
        VaultIndex index(indexed_state, {});
        indexed.index = &index;
        ASSERT_TRUE(index.wait_current(60s));
        std::size_t narrowed = 0;
        std::size_t listed = 0;
        int rewrites = 0;
        for (int step = 0; step < 12; ++step) {
            const auto files = list_files(plain_state);
            ASSERT_TRUE(files);
            // Files to other folders and names, and whole folders, some with a dot in their name.
            std::string from = plain_maker.pick(*files);
            std::string to = plain_maker.path();
            if (step % 4 == 3) {
                from = from.find('/') == std::string::npos ? "v1.2" : from.substr(0, from.find('/'));
                to = "moved" + std::to_string(step) + "/" + from;
            }
            const Json args{{"from", from}, {"to", to}};
            const auto naming = index.files_naming_move(from, to);
            ASSERT_TRUE(naming) << "not from the index at step " << step;
            narrowed += naming->size();
            listed += files->size();
            const auto expected = command_table().dispatch(plain, "rewrite_links", args);
            const auto got = command_table().dispatch(indexed, "rewrite_links", args);
            ASSERT_EQ(bool(expected), bool(got)) << from << " -> " << to;
            if (expected) EXPECT_EQ(got->text, expected->text) << "seed " << seed << ": " << from << " -> " << to;
            if (expected && expected->text != "[]") ++rewrites;
            const auto moved_plain = command_table().dispatch(plain, "move_path", args);
            const auto moved_indexed = command_table().dispatch(indexed, "move_path", args);
            ASSERT_EQ(bool(moved_plain), bool(moved_indexed)) << from << " -> " << to;
        }
        EXPECT_GT(rewrites, 3);
        EXPECT_LT(narrowed, listed / 2) << "the index should spare most reads";
        const auto differs = difference(index, indexed_state);
        EXPECT_FALSE(differs) << *differs;
    }
}

}  // namespace
}  // namespace quorvane
