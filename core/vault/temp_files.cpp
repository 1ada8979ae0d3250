/*
 * Names temporary files and sweeps away those whose writer is gone. The process number inside a
 * name ties the two halves together: temp_name writes it, writer_of reads it back, and
 * is_stale_temp asks the system about that process. A sweep walks one open folder and unlinks what
 * passes that test; the once-only form remembers in a process-wide set which folders it has
 * already handled.
 */
#include "vault/temp_files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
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

constexpr std::string_view kPrefix = ".quorvane-tmp-";
constexpr std::string_view kLastSuffix = ".tmp";
constexpr time_t kDay = 24 * 60 * 60;

// Empty text fails, so callers may look at the first character afterwards. The cast keeps bytes
// above 127 from reaching the ctype tests as negative numbers.
bool all_of(std::string_view text, int (*test)(int)) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!test(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Lower-case hex only: what snprintf's %x writes.
int is_lower_hex(int c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); }

long pid_of(std::string_view digits) {
    // Nine digits at most, so 999999999 still fits a pid_t and stol cannot overflow. A leading
    // zero is refused because a printed process number has none.
    if (digits.size() > 9 || !all_of(digits, std::isdigit) || digits.front() == '0') return -1;
    return std::stol(std::string(digits));
}

// The process number in ".quorvane-tmp-<pid>-<16 hex>", or in the last
// build's ".<name>.qv<pid>-<8 hex>.tmp"; -1 for any other name.
long writer_of(std::string_view name) {
    if (name.starts_with(kPrefix)) {
        const std::string_view rest = name.substr(kPrefix.size());
        const auto dash = rest.find('-');
        if (dash == std::string_view::npos) return -1;
        const std::string_view random = rest.substr(dash + 1);
        if (random.size() != 16 || !all_of(random, is_lower_hex)) return -1;
        return pid_of(rest.substr(0, dash));
    }
    if (name.size() < 2 || name.front() != '.' || !name.ends_with(kLastSuffix)) return -1;
    const std::string_view stem = name.substr(0, name.size() - kLastSuffix.size());
    // The last dot is the one to split at, since the note's own name may hold dots:
    // ".a.md.qv412-0a1b2c3d.tmp" gives the tag "qv412-0a1b2c3d" and the writer 412.
    const auto dot = stem.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return -1;
    const std::string_view tag = stem.substr(dot + 1);
    const auto dash = tag.find('-');
    if (!tag.starts_with("qv") || dash == std::string_view::npos) return -1;
    const std::string_view random = tag.substr(dash + 1);
    if (random.size() != 8 || !all_of(random, is_lower_hex)) return -1;
    return pid_of(tag.substr(2, dash - 2));
}

}  // namespace

std::string temp_name() {
    static std::atomic<std::uint64_t> counter{0};
    static const std::uint64_t seed = (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
    char name[64];
    // The counter makes names differ within one process, the random seed between processes that
    // had the same number. Zero padding keeps the 16 digits that writer_of insists on.
    std::snprintf(name, sizeof name, "%s%ld-%016llx", kPrefix.data(), static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(seed ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull)));
    return name;
}

bool is_stale_temp(int folder, std::string_view name) {
    const long writer = writer_of(name);
    if (writer <= 0) return false;
    struct stat st {};
    if (::fstatat(folder, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    if (writer == ::getpid()) return false;
    // Age is tested before the process, because a number in use again would otherwise keep an old
    // file for good.
    if (std::time(nullptr) - st.st_mtime > kDay) return true;
    // Signal 0 only asks whether the process exists. Any error but ESRCH, such as EPERM for
    // another user's process, counts as still running.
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
        // The folder is marked before the sweep, which runs outside the lock: a second save there
        // neither waits nor sweeps, and a failed sweep is not tried again.
        if (!swept.insert(real_path).second) return;
    }
    remove_stale_temps(folder);
}

}  // namespace quorvane
