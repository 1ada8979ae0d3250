// Times the core's finding on a vault beside `rg -l -i QUERY VAULT` on the
// same warm tree, in the same run: the note search for a few queries, the
// links record of a note that 100 notes link to, and a move of that note with
// its link rewriting. Shared machines are noisy: read the ratios.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "timing.hpp"
#include "vault/file_ops.hpp"
#include "vault/link_rewrite.hpp"
#include "vault/links_record.hpp"
#include "vault/listing.hpp"
#include "vault/note_search.hpp"

using quorvane::bench::median_ms;
using quorvane::bench::run_quietly;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: finding_bench VAULT [RUNS]\n", stderr);
        return 2;
    }
    const std::string vault = argv[1];
    const int runs = argc >= 3 ? std::stoi(argv[2]) : 9;
    quorvane::VaultState state{std::filesystem::canonical(vault)};
    auto files = quorvane::list_files(state);
    if (!files || files->size() < 200) {
        std::fputs("the vault needs at least 200 files\n", stderr);
        return 1;
    }
    std::printf("vault %s: %zu files\n", vault.c_str(), files->size());
    const bool have_rg = run_quietly({"rg", "--version"});

    for (const std::string query : {"meeting", "zzzz", "#paper"}) {
        std::size_t hits = 0;
        const auto search = [&] {
            auto found = quorvane::search_notes(state, query, 25);
            hits = found ? found->hits.size() : 0;
        };
        const auto rg = [&] { run_quietly({"rg", "-l", "-i", "--", query, vault}); };
        search();
        if (have_rg) rg();  // warm
        const double core_ms = median_ms(runs, search);
        if (have_rg) {
            const double rg_ms = median_ms(runs, rg);
            std::printf("search %-9s core %7.1f ms   rg -l -i %7.1f ms   ratio %.2f   (%zu hits at the 25th score)\n",
                        query.c_str(), core_ms, rg_ms, core_ms / rg_ms, hits);
        } else {
            std::printf("search %-9s core %7.1f ms   (no rg here)   (%zu hits)\n", query.c_str(), core_ms, hits);
        }
    }
    const double list_ms = median_ms(runs, [&] { (void)quorvane::list_files(state); });
    std::printf("list_files alone                 %7.1f ms (part of every search)\n", list_ms);

    // A note that 100 others link to, by name.
    const std::string target = (*files)[files->size() / 2];
    const auto slash = target.rfind('/');
    const std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string stem = name.substr(0, name.rfind('.'));
    int linked = 0;
    for (std::size_t i = 0; linked < 100 && i < files->size(); i += 7) {
        const auto& file = (*files)[i];
        if (file == target || !file.ends_with(".md")) continue;
        std::ofstream(std::filesystem::path(vault) / file, std::ios::app) << "\nSee [[" << stem << "]].\n";
        ++linked;
    }
    std::size_t backlinks = 0;
    const double links_ms = median_ms(runs, [&] {
        auto record = quorvane::links_for(state, target);
        backlinks = record ? record->backlinks.size() : 0;
    });
    std::printf("links_for (%zu backlinks)        %7.1f ms\n", backlinks, links_ms);

    // Moves it back and forth: each run rewrites the links in ~100 notes, then moves.
    std::string here = target;
    std::size_t rewritten = 0;
    const double move_ms = median_ms(runs, [&] {
        const std::string there = here == target ? target.substr(0, target.size() - name.size()) + "Moved " + name : target;
        auto done = quorvane::rewrite_links_for_move(state, here, there);
        rewritten = done ? done->size() : 0;
        if (done && quorvane::move_path(state, here, there)) here = there;
    });
    std::printf("move with link rewriting (%zu files rewritten) %7.1f ms\n", rewritten, move_ms);
    if (here != target && quorvane::rewrite_links_for_move(state, here, target)) (void)quorvane::move_path(state, here, target);
    return 0;
}
