// Times a rename of a note that many notes link to, in one run, four ways:
// the command-line program's move_with_links (reads every note: it keeps no
// index), the same move in-process with the vault index naming the notes to
// read (as the desktop app runs it), the same rewrite written and synced one
// note at a time (how moves were written before), and a floor of
// `grep -rlFZ | xargs -0 sed -i` and `mv` over the same tree, which neither
// parses links nor syncs anything. Shared machines are noisy: read the ratios.
// Usage: move_bench VAULT CLI [LINKERS] [RUNS]   (the vault gets a hub note and links to it)
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "index/vault_index.hpp"
#include "timing.hpp"
#include "vault/file_ops.hpp"
#include "vault/journaled_move.hpp"
#include "vault/link_rewrite.hpp"
#include "vault/listing.hpp"

using quorvane::bench::median_ms;
using quorvane::bench::run_quietly;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: move_bench VAULT CLI [LINKERS] [RUNS]\n", stderr);
        return 2;
    }
    const std::string vault = std::filesystem::canonical(argv[1]).string();
    const std::string cli = argv[2];
    const std::size_t linkers = argc >= 4 ? std::stoul(argv[3]) : 1000;
    const int runs = argc >= 5 ? std::stoi(argv[4]) : 5;
    quorvane::VaultState state{vault};
    auto files = quorvane::list_files(state);
    if (!files) return 1;
    std::vector<std::string> notes;
    for (const auto& f : *files) {
        if (f.ends_with(".md")) notes.push_back(f);
    }
    if (notes.size() < linkers) {
        std::fputs("the vault has fewer notes than linkers asked for\n", stderr);
        return 1;
    }
    { std::ofstream(vault + "/Hub.md") << "the hub\n"; }
    const std::size_t stride = notes.size() / linkers;
    for (std::size_t i = 0; i < linkers; ++i) std::ofstream(vault + "/" + notes[i * stride], std::ios::app) << "\nsee [[Hub]]\n";
    std::printf("vault %s: %zu files, Hub.md linked from %zu notes\n", vault.c_str(), files->size() + 1, linkers);

    const std::filesystem::path data = std::filesystem::temp_directory_path() / ("move_bench_" + std::to_string(::getpid()));
    const std::filesystem::path journal = data / "move.record";
    std::string here = "Hub.md";
    const auto other = [&] { return here == "Hub.md" ? std::string("Hub2.md") : std::string("Hub.md"); };
    std::size_t rewritten = 0;

    const double cli_ms = median_ms(runs, [&] {
        const std::string to = other();
        run_quietly({cli, "--vault", vault, "move_with_links", R"({"from":")" + here + R"(","to":")" + to + "\"}"});
        here = to;
    });

    quorvane::VaultIndex index(state, {.data_dir = data});
    index.note_changed();
    index.wait_current(std::chrono::minutes(2));
    const double indexed_ms = median_ms(runs, [&] {
        const std::string to = other();
        auto naming = index.files_naming_move(here, to);
        quorvane::JournaledMoveOptions options;
        if (naming) options.may_link = [&](std::string_view path) { return naming->contains(std::string(path)); };
        auto moved = quorvane::move_with_links(state, here, to, journal, options);
        if (moved) {
            rewritten = moved->rewritten.size();
            here = to;
        }
        index.note_changed();
    });
    const bool narrowed = index.files_naming_move(here, other()).has_value();

    const double one_by_one_ms = median_ms(runs, [&] {
        const std::string to = other();
        if (quorvane::rewrite_links_for_move(state, here, to) && quorvane::move_path(state, here, to)) here = to;
    });

    const double floor_ms = median_ms(runs, [&] {
        const std::string from = here.substr(0, here.size() - 3);
        const std::string to = other();
        const std::string to_stem = to.substr(0, to.size() - 3);
        const std::string script = "grep -rlFZ '[[" + from + "]]' . | xargs -0r sed -i 's/\\[\\[" + from + "\\]\\]/[[" +
                                   to_stem + "]]/g' && mv '" + here + "' '" + to + "'";
        run_quietly({"sh", "-c", "cd '" + vault + "' && " + script});
        here = to;
    });
    std::filesystem::remove_all(data);

    std::printf("rename with %zu notes rewritten (median of %d):\n", rewritten, runs);
    std::printf("  grep -rlFZ | xargs -0 sed -i + mv     %8.1f ms\n", floor_ms);
    std::printf("  core, index names the notes%s %8.1f ms   %.2fx floor\n", narrowed ? "         " : " (no index)",
                indexed_ms, indexed_ms / floor_ms);
    std::printf("  command-line program (reads all)      %8.1f ms   %.2fx floor\n", cli_ms, cli_ms / floor_ms);
    std::printf("  written and synced one by one         %8.1f ms   %.2fx floor\n", one_by_one_ms, one_by_one_ms / floor_ms);
    return 0;
}
