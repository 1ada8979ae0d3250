// Times list_tree and list_files on a vault beside `find DIR -type f` on the
// same warm tree, in the same run, and prints the ratios. Shared machines are
// noisy: the ratio is the figure to read, not the milliseconds.
#include <cstdio>
#include <string>
#include <vector>

#include "timing.hpp"
#include "vault/listing.hpp"

using quorvane::bench::median_ms;
using quorvane::bench::run_quietly;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: list_bench VAULT [RUNS] [CLI]\n", stderr);
        return 2;
    }
    const std::string vault = argv[1];
    const int runs = argc >= 3 ? std::stoi(argv[2]) : 9;
    const std::string cli = argc >= 4 ? argv[3] : "";
    quorvane::VaultState state{std::filesystem::canonical(vault)};

    std::size_t files = 0;
    auto list_files = [&] {
        auto listed = quorvane::list_files(state);
        files = listed ? listed->size() : 0;
    };
    auto list_tree = [&] { (void)quorvane::list_tree(state); };
    auto find = [&] { run_quietly({"find", vault, "-type", "f"}); };

    // Warm the caches once with each walker.
    find();
    list_files();
    list_tree();

    const double find_ms = median_ms(runs, find);
    const double files_ms = median_ms(runs, list_files);
    const double tree_ms = median_ms(runs, list_tree);
    std::printf("vault %s: %zu files, median of %d runs\n", vault.c_str(), files, runs);
    std::printf("  %-34s %9.1f ms  (baseline)\n", "find DIR -type f", find_ms);
    std::printf("  %-34s %9.1f ms  ratio %.2fx  (goal <= 1.5x)\n", "list_files", files_ms, files_ms / find_ms);
    std::printf("  %-34s %9.1f ms  ratio %.2fx  (goal <= 2.5x)\n", "list_tree", tree_ms, tree_ms / find_ms);
    if (!cli.empty()) {
        // The whole command as a script would see it: process start, walk and JSON.
        for (const char* command : {"list_files", "list_tree"}) {
            const double ms = median_ms(runs, [&] { run_quietly({cli, "--vault", vault, command}); });
            std::printf("  %-34s %9.1f ms  ratio %.2fx\n", (std::string("quorvane-cli ") + command).c_str(), ms,
                        ms / find_ms);
        }
    }
    return 0;
}
