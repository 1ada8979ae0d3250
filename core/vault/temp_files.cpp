/*
 * Names temporary files so that the writing process can be read back from the name, and sweeps
 * those whose writer is gone. The sweep parses each hidden name first and asks the file system
 * only about names that fit the pattern.
 */
#include "vault/temp_files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>
#include <unordered_set>

#include "vault/vault_dir.hpp"

namespace quorvane {

namespace {

constexpr std::string_view kSuffix = ".tmp";
constexpr time_t kDay = 24 * 60 * 60;
constexpr time_t kHour = 60 * 60;

bool all_of(std::string_view text, int (*test)(int)) {
    // Empty text fails, so a tag with no process number is rejected.
    if (text.empty()) return false;
    for (const char c : text) {
        if (!test(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// The process number in ".<name>.qv<pid>-<8 hex>.tmp"; 0 for an older build's
// ".<name>.<12 hex>.tmp"; -1 for any other name.
long writer_of(std::string_view name) {
    if (name.size() < 2 || name.front() != '.' || !name.ends_with(kSuffix)) return -1;
    const std::string_view stem = name.substr(0, name.size() - kSuffix.size());
    // The last dot is the one that counts, since the note's name may hold dots:
    // ".a.md.qv42-0000beef.tmp" gives the tag "qv42-0000beef" and writer 42.
    const auto dot = stem.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return -1;
    const std::string_view tag = stem.substr(dot + 1);
    if (tag.size() == 12 && all_of(tag, std::isxdigit)) return 0;
    const auto dash = tag.find('-');
    if (!tag.starts_with("qv") || dash == std::string_view::npos) return -1;
    const std::string_view pid = tag.substr(2, dash - 2);
    const std::string_view random = tag.substr(dash + 1);
    // At most nine digits keeps std::stol from overflowing.
    if (pid.size() > 9 || !all_of(pid, std::isdigit) || random.size() != 8 || !all_of(random, std::isxdigit)) return -1;
    return std::stol(std::string(pid));
}

}  // namespace

std::string temp_name_for(std::string_view name) {
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    char tag[48];
    // Multiplying by an odd number keeps the values distinct until the 32-bit counter wraps, and
    // the XOR with the seed preserves that.
    std::snprintf(tag, sizeof tag, ".qv%ld-%08x.tmp", static_cast<long>(::getpid()),
                  seed ^ (counter.fetch_add(1) * 2654435761u));
    return "." + std::string(name) + tag;
}

bool is_stale_temp(int folder, std::string_view name) {
    const long writer = writer_of(name);
    if (writer < 0) return false;
    struct stat st {};
    if (::fstatat(folder, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    const time_t age = std::time(nullptr) - st.st_mtime;
    if (writer == 0) return age > kHour;
    // Comes before the day rule: a file of this process may belong to a save still under way,
    // whatever its age.
    if (writer == ::getpid()) return false;
    if (age > kDay) return true;
    // Signal 0 delivers nothing and only tests for the process. Any error but ESRCH, such as EPERM
    // for another user's process, keeps the file.
    return ::kill(static_cast<pid_t>(writer), 0) != 0 && errno == ESRCH;
}

int remove_stale_temps(int folder) {
    auto entries = folder_entries(folder, false);
    if (!entries) return 0;
    int removed = 0;
    for (const auto& entry : *entries) {
        if (entry.name.front() == '.' && is_stale_temp(folder, entry.name) && ::unlinkat(folder, entry.name.c_str(), 0) == 0) {
            ++removed;
        }
    }
    return removed;
}

void remove_stale_temps_once(int folder, const std::string& real_path) {
    static std::mutex mutex;
    static std::unordered_set<std::string> swept;
    {
        const std::lock_guard lock(mutex);
        // The folder is marked before the sweep, so a second thread neither waits nor sweeps, and
        // a failed sweep is not repeated. The lock is released before the disk work.
        if (!swept.insert(real_path).second) return;
    }
    remove_stale_temps(folder);
}

}  // namespace quorvane
