// The command-line program killed (SIGKILL) while it moves an item and
// rewrites the links to it, or while it copies a folder onto another drive;
// the next start's recovery must leave the vault either untouched or exactly
// as a clean move leaves it, byte for byte.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "temp_dir.hpp"

extern char** environ;

namespace quorvane {
namespace {

using testing::read_text;
using testing::run_process;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const fs::path& top) {
    Snapshot items;
    for (fs::recursive_directory_iterator it(top), end; it != end; ++it) {
        const std::string rel = it->path().lexically_relative(top).string();
        if (it->is_symlink()) items[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) items[rel] = "/";
        else items[rel] = read_text(it->path());
    }
    return items;
}

// The first path where two snapshots differ, for a failure to name.
std::string first_difference(const Snapshot& a, const Snapshot& b) {
    for (const auto& [path, text] : a) {
        const auto other = b.find(path);
        if (other == b.end()) return path + " (only in the vault now)";
        if (other->second != text) return path;
    }
    for (const auto& [path, text] : b) {
        if (!a.contains(path)) return path + " (missing now)";
    }
    return "nowhere";
}

void copy_tree(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

class KilledOperation : public ::testing::Test {
protected:
    TempDir home;
    std::map<std::string, std::string> env{{"HOME", (home / "home").string()},
                                           {"XDG_DATA_HOME", (home / "data").string()},
                                           {"XDG_CONFIG_HOME", (home / "config").string()}};

    std::vector<std::string> cli_args(const fs::path& vault, const std::string& command, const std::string& args) {
        return {QUORVANE_CLI, "--vault", vault.string(), command, args};
    }

    testing::ProcessResult cli(const fs::path& vault, const std::string& command, const std::string& args = "{}") {
        return run_process(cli_args(vault, command, args), env);
    }

    // "" when a further start finds nothing left to recover, else what it found.
    std::string nothing_left(const fs::path& vault) {
        const auto again = cli(vault, "recover_operations");
        const auto answer = nlohmann::json::parse(again.out, nullptr, false);
        if (again.exit_code != 0 || answer.is_discarded() || !answer.at("notices").empty() || !answer.at("preview").is_null()) {
            return again.out + again.err;
        }
        return "";
    }

    // Starts the program, kills it after `delay`, and waits for it; true when the kill ended it.
    bool run_killed(const std::vector<std::string>& argv, std::chrono::microseconds delay) {
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!env.contains(entry.substr(0, entry.find('=')))) env_text.push_back(entry);
        }
        for (const auto& [key, value] : env) env_text.push_back(key + "=" + value);
        std::vector<char*> args, envp;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return false;
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFSIGNALED(status);
    }
};

// A generated vault: a target and many notes that link to it, some twice, some not at all.
void make_vault(const fs::path& vault, int count) {
    write_text(vault / "Target.md", "the target");
    for (int i = 0; i < count; ++i) {
        const std::string name = "notes/" + std::to_string(i % 7) + "/n" + std::to_string(i) + ".md";
        std::string text = "note " + std::to_string(i) + "\n";
        if (i % 3 != 2) text += "see [[Target]] and [[Target|the target]]\n";
        if (i % 5 == 0) text += "`[[Target]]` stays in code\n";
        write_text(vault / name, text);
    }
}

TEST_F(KilledOperation, ARewriteKilledAnywhereIsUndoneOrFinishedByteForByte) {
    const fs::path pristine = home / "pristine";
    const fs::path reference = home / "reference";
    const fs::path vault = home / "vault";
    make_vault(pristine, 1500);
    const Snapshot untouched = snapshot(pristine);
    copy_tree(pristine, reference);
    const auto start = std::chrono::steady_clock::now();
    const auto clean = cli(reference, "move_with_links", R"({"from":"Target.md","to":"Renamed.md"})");
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(clean.exit_code, 0) << clean.err;
    const Snapshot moved = snapshot(reference);
    ASSERT_NE(moved, untouched);

    constexpr int kTries = 20;
    std::mt19937 random(28);
    int undone = 0, finished = 0, not_started = 0, whole = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        copy_tree(pristine, vault);
        const auto delay = std::chrono::microseconds(random() % (took.count() + 1));
        const bool killed = run_killed(cli_args(vault, "move_with_links", R"({"from":"Target.md","to":"Renamed.md"})"), delay);
        const auto recovered = cli(vault, "recover_operations");
        ASSERT_EQ(recovered.exit_code, 0) << recovered.err;
        const auto notices = nlohmann::json::parse(recovered.out).at("notices");
        const Snapshot now = snapshot(vault);
        ASSERT_TRUE(now == untouched || now == moved)
            << "attempt " << attempt << " after " << delay.count() << " us; differs from the untouched vault at "
            << first_difference(now, untouched) << ", from the moved one at " << first_difference(now, moved);
        if (!killed) {
            ++whole;
        } else if (notices.empty()) {
            ++not_started;
        } else {
            const std::string notice = notices.at(0).get<std::string>();
            if (now == untouched) {
                ++undone;
                EXPECT_EQ(notice, "A rename of Target.md to Renamed.md was interrupted: its links were put back.");
            } else {
                ++finished;
                EXPECT_TRUE(notice.starts_with("A rename of Target.md to Renamed.md was interrupted after the item had moved"))
                    << notice;
            }
        }
        // A second start finds nothing more to do.
        EXPECT_EQ(nothing_left(vault), "");
    }
    std::printf("killed rewrites: %d tries over %lld us: %d undone, %d finished, %d before the record, %d ran whole\n",
                kTries, static_cast<long long>(took.count()), undone, finished, not_started, whole);
}

TEST_F(KilledOperation, ACopyOntoAnotherDriveKilledAnywhereIsCleanedUpAndARetryMoves) {
    const fs::path vault = home / "vault";
    const fs::path drive = vault / "drive";
    fs::create_directories(drive);
    if (::mount("tmpfs", drive.c_str(), "tmpfs", 0, "size=64m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs inside the vault (needs the right to mount): no second drive to copy onto";
    }
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{drive};
    const fs::path pristine = home / "pristine";
    for (int i = 0; i < 40; ++i) {
        write_text(pristine / ("f" + std::to_string(i % 4)) / ("n" + std::to_string(i) + ".md"),
                   std::string(256 * 1024, static_cast<char>('a' + i % 26)));
    }
    fs::create_symlink("f0/n0.md", pristine / "link.md");
    const Snapshot source = snapshot(pristine);
    // How long a whole copy takes, to kill within it.
    copy_tree(pristine, vault / "src");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(cli(vault, "move_path", R"({"from":"src","to":"drive/src"})").exit_code, 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(snapshot(drive / "src"), source);

    constexpr int kTries = 20;
    std::mt19937 random(1728);
    int midway = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        fs::remove_all(drive / "src");
        copy_tree(pristine, vault / "src");
        const auto delay = std::chrono::microseconds(random() % (took.count() + 1));
        run_killed(cli_args(vault, "move_path", R"({"from":"src","to":"drive/src"})"), delay);
        const bool source_whole = fs::exists(vault / "src") && snapshot(vault / "src") == source;
        const bool copy_whole = fs::exists(drive / "src") && snapshot(drive / "src") == source;
        if (fs::exists(drive / "src") && !copy_whole) ++midway;
        // The retry recovers first and is never refused for what the kill left.
        const auto retried = cli(vault, "move_path", R"({"from":"src","to":"drive/src"})");
        // With both whole the kill came after the copy was synced: recovery may finish the move itself.
        if (source_whole && !copy_whole) {
            ASSERT_EQ(retried.exit_code, 0) << "attempt " << attempt << ": " << retried.err;
        } else {
            EXPECT_TRUE(copy_whole) << "attempt " << attempt << ": the source went before the copy was whole";
        }
        EXPECT_FALSE(fs::exists(vault / "src")) << "attempt " << attempt;
        EXPECT_EQ(snapshot(drive / "src"), source) << "attempt " << attempt;
        EXPECT_EQ(nothing_left(vault), "");
    }
    std::printf("killed copies: %d tries over %lld us, %d left a partial copy\n", kTries,
                static_cast<long long>(took.count()), midway);
}

TEST_F(KilledOperation, AnOpenPreviewIsKeptOutsideTheVaultAndAnsweredAtTheNextStartUntilItEnds) {
    const fs::path vault = home / "vault";
    write_text(vault / "Plan.md", "original\r\n");
    ASSERT_EQ(cli(vault, "preview_begin", R"({"path":"Plan.md","original":"original\r\n","proposal":"AI text"})").exit_code, 0);
    ASSERT_EQ(cli(vault, "preview_begin", R"({"path":"New.md","proposal":"made by the preview"})").exit_code, 0);
    // Nothing of it in the vault; the later preview is the one kept.
    EXPECT_EQ(testing::names_in(vault), std::vector<std::string>{"Plan.md"});
    for (int start = 0; start < 2; ++start) {
        const auto found = nlohmann::json::parse(cli(vault, "recover_operations").out);
        EXPECT_EQ(found.at("preview"),
                  (nlohmann::json{{"path", "New.md"}, {"proposal", "made by the preview"}, {"original", nullptr}}));
    }
    ASSERT_EQ(cli(vault, "preview_begin", R"({"path":"Plan.md","original":"original\r\n","proposal":"AI text"})").exit_code, 0);
    EXPECT_EQ(nlohmann::json::parse(cli(vault, "recover_operations").out).at("preview").at("original"), "original\r\n");
    ASSERT_EQ(cli(vault, "preview_end").exit_code, 0);
    EXPECT_EQ(nothing_left(vault), "");
    // A record torn or changed is told once, removed, and the file left as it is.
    fs::path record;
    ASSERT_EQ(cli(vault, "preview_begin", R"({"path":"Plan.md","original":"o","proposal":"p"})").exit_code, 0);
    for (const auto& entry : fs::recursive_directory_iterator(home / "data")) {
        if (entry.path().extension() == ".preview") record = entry.path();
    }
    ASSERT_FALSE(record.empty());
    write_text(record, read_text(record).substr(0, 30));
    const auto torn = nlohmann::json::parse(cli(vault, "recover_operations").out);
    ASSERT_EQ(torn.at("notices").size(), 1u);
    EXPECT_TRUE(torn.at("notices").at(0).get<std::string>().starts_with("The record of an AI preview left open could not be used"));
    EXPECT_TRUE(torn.at("preview").is_null());
    EXPECT_EQ(read_text(vault / "Plan.md"), "original\r\n");
    EXPECT_EQ(nothing_left(vault), "");
}

}  // namespace
}  // namespace quorvane
