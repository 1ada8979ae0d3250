#include "vault/vault_scan.hpp"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "vault/listing.hpp"
#include "vault/file_ops.hpp"
#include "vault/vault_dir.hpp"

namespace quorvane {

namespace {

// Files are handed out in small runs: enough to keep the shared counter
// quiet, few enough that the threads finish together.
constexpr std::size_t kRun = 16;
// How much lower than the caller the reading threads run.
constexpr int kNicer = 10;

}  // namespace

Result<ListedVault> list_vault(const VaultState& state) {
    auto files = list_files(state);
    if (!files) return fail(files.error());
    auto root = state.root_of();
    if (!root) return fail(root.error());
    auto dir = VaultDir::open(*root);
    if (!dir) return fail(dir.error());
    return ListedVault{std::move(*dir), std::move(*files)};
}

bool scan_text_files(const VaultDir& dir, const std::vector<std::string>& files,
                     const std::function<void(std::size_t, std::string_view)>& visit, const ScanOptions& options) {
    return scan_text_files(
        dir, files, [&](std::size_t index, std::string_view text, const struct stat&) { visit(index, text); }, options);
}

bool scan_text_files(const VaultDir& dir, const std::vector<std::string>& files,
                     const std::function<void(std::size_t, std::string_view, const struct stat&)>& visit,
                     const ScanOptions& options) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    // The first failure of any thread (out of memory, above all): it stops
    // the others and is thrown again on the caller's thread, where the
    // command turns it into words. Thrown on a reading thread it would end
    // the process.
    std::mutex failure_mutex;
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    const auto take_failure = [&] {
        const std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::current_exception();
        failed = true;
    };
    const auto work = [&] {
        // One buffer a thread, taken again for each file: no allocation per file to leave holes behind.
        std::string text;
        struct stat status {};
        for (;;) {
            if (stopped.load(std::memory_order_relaxed) || failed.load(std::memory_order_relaxed)) return;
            if (options.stop && options.stop()) {
                stopped = true;
                return;
            }
            const std::size_t begin = next.fetch_add(kRun, std::memory_order_relaxed);
            if (begin >= files.size()) return;
            const std::size_t end = std::min(files.size(), begin + kRun);
            for (std::size_t i = begin; i < end; ++i) {
                if (options.wanted && !options.wanted(files[i])) continue;
                if (read_text_into(dir, files[i], text, &status)) visit(i, text, status);
            }
        }
    };
    unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, (files.size() + kRun - 1) / kRun));
    {
        // All reading on threads of their own at a lower priority, so a long scan
        // yields the cores to the window (a thread's niceness cannot be undone
        // without privilege, so the caller's thread is left as it is).
        const auto guarded = [&] {
            try {
                work();
            } catch (...) {
                take_failure();
            }
        };
        std::vector<std::jthread> readers;
        try {
            readers.reserve(threads);
            for (unsigned t = 0; t < threads; ++t) {
                readers.emplace_back([&] {
                    ::setpriority(PRIO_PROCESS, 0, ::getpriority(PRIO_PROCESS, 0) + kNicer);
                    guarded();
                });
            }
        } catch (const std::system_error&) {
            // No room for another thread (its stack, under a memory limit): the ones started do the work.
        } catch (...) {
            take_failure();  // the ones running stop, and are joined here
        }
        if (readers.empty() && !failed) guarded();
    }
    // What the reading threads let go (their buffers, answers being built)
    // stays mapped in the allocator's arenas until trimmed, so a search would
    // otherwise keep its peak for good.
    ::malloc_trim(0);
    if (failure) std::rethrow_exception(failure);
    return !stopped;
}

}  // namespace quorvane
