// Times list_tree and list_files on a vault beside `find DIR -type f` on the
// same warm tree, in the same run, and prints the ratios. Shared machines are
// noisy: the ratio is the figure to read, not the milliseconds.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "timing.hpp"
#include "vault/listing.hpp"
#include "vault/listing_difference.hpp"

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
    {
        // A new note: the listing's difference from the one held, beside the listing's lines alone.
        const auto before = quorvane::list_tree(state);
        std::string held;
        if (before) quorvane::append_listing_lines(held, *before, 0);
        const auto made = std::filesystem::path(vault) / "a note another program made.md";
        std::ofstream(made) << "new";
        std::string lines;
        std::size_t answer_bytes = 0;
        const double lines_ms = median_ms(runs, [&] {
            lines.clear();
            if (auto tree = quorvane::list_tree(state)) quorvane::append_listing_lines(lines, *tree, 0);
        });
        const double difference_ms = median_ms(runs, [&] {
            auto tree = quorvane::list_tree(state);
            if (!tree) return;
            std::string now;
            quorvane::append_listing_lines(now, *tree, 0);
            if (auto difference = quorvane::listing_difference({held}, *tree, SIZE_MAX)) {
                std::string json;
                quorvane::append_difference_json(json, *difference);
                answer_bytes = json.size();
            }
        });
        std::filesystem::remove(made);
        std::printf("  %-34s %9.1f ms  ratio %.2fx  (%zu bytes to the page against %.1f MB for the listing)\n",
                    "list_tree's difference, a new note", difference_ms, difference_ms / lines_ms, answer_bytes,
                    static_cast<double>(lines.size()) / 1048576.0);
    }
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
