// Times how long starting to watch a vault takes (one inotify watch per
// folder, the walk the watcher's thread does when it starts or the vault
// moves) beside list_tree of the same warm tree, and prints the ratio.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "timing.hpp"
#include "vault/listing.hpp"
#include "watcher/tree_watch.hpp"

using quorvane::bench::median_ms;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: watch_bench VAULT [RUNS]\n", stderr);
        return 2;
    }
    const auto root = std::filesystem::canonical(argv[1]);
    const int runs = argc >= 3 ? std::stoi(argv[2]) : 7;
    quorvane::VaultState state{root};

    std::size_t watches = 0;
    bool limited = false;
    // Each run starts from nothing; closing the previous instance (which
    // drops every watch) is left out of the time.
    std::optional<quorvane::TreeWatch> watch;
    auto start_watching = [&] {
        watch.emplace();
        watch->retarget(root);
        watches = watch->watch_count();
        limited = watch->limited();
    };
    auto list_tree = [&] { (void)quorvane::list_tree(state); };
    list_tree();  // warm
    start_watching();

    const double tree_ms = median_ms(runs, list_tree);
    std::vector<double> watch_times;
    for (int i = 0; i < runs; ++i) {
        watch.reset();
        const auto start = quorvane::bench::Clock::now();
        start_watching();
        watch_times.push_back(quorvane::bench::ms_since(start));
    }
    const double watch_ms = quorvane::bench::median_of(std::move(watch_times));
    std::printf("vault %s: median of %d runs\n", root.c_str(), runs);
    std::printf("  %-34s %9.1f ms  (baseline)\n", "list_tree", tree_ms);
    std::printf("  %-34s %9.1f ms  ratio %.2fx  (%zu folder watches%s)\n", "start watching", watch_ms,
                watch_ms / tree_ms, watches, limited ? ", limit reached" : "");
    return 0;
}
