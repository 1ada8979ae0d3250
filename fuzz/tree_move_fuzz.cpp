// A folder moved to another drive by copy and removal, over a tree built
// from the bytes: folders, files (some read-only), links into the tree and
// out of the vault, pipes. A second scratch folder stands for the other
// drive (a fuzzer has no second drive; the copy is the same code). The first
// byte picks what another program does while the move runs:
// 0: nothing;
// 1: once the copy is whole, a folder of the source is swapped for a link
//    to a folder outside the vault that holds items of the same names;
// 2: once the destination is made, the move is stopped there;
// 3: once the copy is whole, the move is stopped there.
// The rest is a list of steps (two bytes each) building the tree.
// Invariants: nothing outside the vault and the other drive changes; a move
// that succeeds leaves the destination equal to the source as it was and no
// source; a move that fails before removing leaves the source whole and no
// destination; a move that failed while removing leaves the destination
// whole; links stay links with their own text; every failure has words.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "invariant.hpp"
#include "scratch_vault.hpp"
#include "vault/tree_copy.hpp"

namespace {

using namespace quorvane;
namespace fs = std::filesystem;

// Every item under `top`, links not followed: relative path -> kind, mode and content.
std::map<std::string, std::string> snapshot(const fs::path& top) {
    std::map<std::string, std::string> items;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path& path = it->path();
        const std::string rel = path.lexically_relative(top).string();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            items[rel] = "(gone)";
            continue;
        }
        const std::string mode = std::to_string(st.st_mode & 07777);
        if (S_ISLNK(st.st_mode)) {
            items[rel] = "link " + fs::read_symlink(path, ec).string();
        } else if (S_ISDIR(st.st_mode)) {
            items[rel] = "folder " + mode;
        } else if (S_ISREG(st.st_mode)) {
            std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
            const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            const ssize_t n = fd >= 0 ? ::read(fd, bytes.data(), bytes.size()) : -1;
            if (fd >= 0) ::close(fd);
            items[rel] = "file " + mode + " " + (n == st.st_size ? bytes : "(unreadable)");
        } else {
            items[rel] = "other " + mode;
        }
    }
    if (ec) items["(error)"] = ec.message();
    return items;
}

std::string differences(const std::map<std::string, std::string>& want, const std::map<std::string, std::string>& got) {
    std::string text;
    for (const auto& [path, item] : want) {
        const auto found = got.find(path);
        if (found == got.end()) text += "missing " + path + "; ";
        else if (found->second != item) text += "changed " + path + "; ";
    }
    for (const auto& [path, item] : got) {
        if (!want.contains(path)) text += "extra " + path + "; ";
    }
    return text;
}

// The tree to move, built by steps at `source`; answers the folders made (relative).
std::vector<std::string> build_tree(const fs::path& source, const fs::path& outside_folder, std::string_view steps) {
    // Some names are those of items outside, so a removal led out by a link finds them.
    static const char* const kNames[] = {"a",         "b.md",   "Notes",  "x y.txt", "\xc3\xa9t\xc3\xa9.md",
                                         "beside.md", "note.md", "canary.md"};
    const std::string kTargets[] = {"a",       "../a",   "b.md/..", "../../../beside.md", outside_folder.string(),
                                    "..",      "missing", "/etc",   std::string(200, 'l')};
    std::vector<std::string> folders{""};
    std::string at;  // the folder steps add to, relative to `source`
    std::error_code ec;
    fs::create_directory(source, ec);
    for (std::size_t i = 0; i + 1 < steps.size() && i < 96; i += 2) {
        const auto op = static_cast<unsigned char>(steps[i]);
        const auto arg = static_cast<unsigned char>(steps[i + 1]);
        const std::string name = std::string(kNames[arg % 8]) + (arg & 0x80 ? std::to_string(arg % 5) : "");
        const fs::path path = source / at / name;
        if (fs::exists(fs::symlink_status(path, ec))) continue;
        switch (op % 8) {
            case 0:
            case 1:  // a folder, and later steps go into it
                if (!fs::create_directory(path, ec)) break;
                at = (fs::path(at) / name).string();
                folders.push_back(at);
                break;
            case 2:  // back out one folder
                at = fs::path(at).parent_path().string();
                break;
            case 3:
            case 4: {  // a file, read-only when the argument says so
                const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, arg & 1 ? 0400 : 0644);
                if (fd < 0) break;
                const std::string bytes = std::string(arg % 17, static_cast<char>('a' + op % 26)) + name;
                if (::write(fd, bytes.data(), bytes.size()) < 0) fuzz::broken("a file of the tree could not be written");
                ::close(fd);
                break;
            }
            case 5:
            case 6:  // a link, into the tree or out of the vault, whole or dangling
                ::symlink(kTargets[arg % 9].c_str(), path.c_str());
                break;
            default:  // a pipe
                ::mkfifo(path.c_str(), 0600);
                break;
        }
    }
    return folders;
}

fs::path other_drive() {
    static const fs::path path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvane-tree-move-fuzz-XXXXXX";
        if (!::mkdtemp(folder.data())) fuzz::broken("no folder for the other drive");
        return fs::path(folder);
    }();
    return path;
}

struct Fd {
    int fd;
    explicit Fd(const fs::path& folder) : fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd < 0) fuzz::broken("a scratch folder could not be opened");
    }
    ~Fd() { ::close(fd); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchVault scratch;
    if (size == 0) return 0;
    scratch.reset();
    const fs::path drive = other_drive();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(drive, ec)) fs::remove_all(entry.path(), ec);
    fs::create_directory(drive / "inbox", ec);
    const auto drive_before = snapshot(drive);

    const fs::path vault = scratch.root();
    // Folders outside that a link of the tree, or the one swapped in, leads to.
    const fs::path outsides[] = {vault.parent_path(), vault.parent_path().parent_path(),
                                 vault.parent_path().parent_path() / "vault2"};
    const fs::path outside_folder = outsides[size % 3];
    const fs::path source = vault / "moving";
    const std::string_view steps(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto folders = build_tree(source, outside_folder, steps);
    const auto tree = snapshot(source);
    const auto vault_before = snapshot(vault);

    const unsigned plan = data[0] % 4;
    // The folder swapped for a link in plan 1: the deepest made, or none at the top.
    const std::string swapped = folders.back();
    const bool swaps = plan == 1 && !swapped.empty();
    TreeMoveSteps hooks;
    if (plan == 2) hooks.started = [](const struct stat&) -> Status { return fail("stopped once made"); };
    if (plan == 3) hooks.copied = []() -> Status { return fail("stopped once copied"); };
    if (swaps) {
        hooks.copied = [&]() -> Status {
            std::error_code error;
            fs::rename(source / swapped, vault / "aside", error);
            if (error) fuzz::broken("the swap could not move the folder aside");
            fs::create_symlink(outside_folder, source / swapped, error);
            if (error) fuzz::broken("the swap could not make the link");
            return {};
        };
    }

    struct stat seen {};
    if (::lstat(source.c_str(), &seen) != 0) fuzz::broken("the tree was not made");
    Status moved = fail("not run");
    {
        const Fd from(vault);
        const Fd to(drive / "inbox");
        moved = move_tree_across(from.fd, "moving", to.fd, "moved", seen, hooks);
    }

    if (const auto changed = scratch.outside_changes(); !changed.empty()) {
        fuzz::broken("the move changed something outside the vault: " + changed);
    }
    const fs::path destination = drive / "inbox" / "moved";
    const bool has_destination = fs::exists(fs::symlink_status(destination, ec));
    const bool has_source = fs::exists(fs::symlink_status(source, ec));
    bool holds_other = false;
    for (const auto& [path, item] : tree) holds_other = holds_other || item.starts_with("other");

    if (moved) {
        if (holds_other || plan >= 2 || swaps) fuzz::broken("the move succeeded where it could not");
        if (has_source) fuzz::broken("the move succeeded and left its source");
        if (const auto diff = differences(tree, snapshot(destination)); !diff.empty()) {
            fuzz::broken("the moved tree differs from the source: " + diff);
        }
    } else {
        if (moved.error().message.empty()) fuzz::broken("the move failed without words");
        if (swaps && !holds_other) {
            // Failed while removing: the copy is whole, the swapped folder kept whole aside.
            if (const auto diff = differences(tree, snapshot(destination)); !diff.empty()) {
                fuzz::broken("a copy the removal gave up on is not whole: " + diff);
            }
            std::map<std::string, std::string> aside_before;
            const std::string prefix = swapped + "/";
            for (const auto& [path, item] : tree) {
                if (path.starts_with(prefix)) aside_before[path.substr(prefix.size())] = item;
            }
            if (const auto diff = differences(aside_before, snapshot(vault / "aside")); !diff.empty()) {
                fuzz::broken("the folder moved aside lost items: " + diff);
            }
            const auto link = fs::symlink_status(source / swapped, ec);
            if (!fs::is_symlink(link)) fuzz::broken("the link swapped in was removed or followed");
        } else {
            if (has_destination) fuzz::broken("a move that failed before removing left a destination");
            if (const auto diff = differences(vault_before, snapshot(vault)); !diff.empty()) {
                fuzz::broken("a move that failed before removing changed the vault: " + diff);
            }
        }
    }
    {
        // Only the destination may be new on the other drive.
        auto drive_now = snapshot(drive);
        std::erase_if(drive_now, [](const auto& item) { return item.first.starts_with("inbox/moved"); });
        if (const auto diff = differences(drive_before, drive_now); !diff.empty()) {
            fuzz::broken("the move touched the other drive beyond its destination: " + diff);
        }
    }
    // Clean up through the same removal, which must take a tree of any shape.
    if (has_source) {
        const Fd from(vault);
        if (auto removed = remove_tree_at(from.fd, "moving"); !removed) fuzz::broken("the source could not be removed: " + removed.error().message);
    }
    if (has_destination) {
        const Fd to(drive / "inbox");
        if (auto removed = remove_tree_at(to.fd, "moved"); !removed) fuzz::broken("the copy could not be removed: " + removed.error().message);
    }
    if (const auto changed = scratch.outside_changes(); !changed.empty()) {
        fuzz::broken("removing the trees changed something outside the vault: " + changed);
    }
    return 0;
}
