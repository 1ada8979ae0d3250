// Times the live vault index on a vault beside the scan it replaces, in the
// same run: its memory with and without the search's sketches, a links record
// of a note that 100 notes link to (and of its neighbour in the list) by
// lookup and by scan, the note search through the index beside the scan and
// `rg -l -i`, the first build, a warm start from the database, the first
// answer after an outside write, and a move of that note whose rewrite reads
// only the files the index names beside one that reads them all. Shared
// machines are noisy: read the ratios.
#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unordered_set>

#include "index/vault_index.hpp"
#include "timing.hpp"
#include "vault/note_search.hpp"
#include "vault/file_ops.hpp"
#include "vault/link_rewrite.hpp"
#include "vault/links_record.hpp"
#include "vault/listing.hpp"

using quorvane::bench::Clock;
using quorvane::bench::median_ms;
using quorvane::bench::ms_since;
using quorvane::bench::run_quietly;
using namespace std::chrono_literals;

namespace {

// This process's resident memory (its own, not files it maps), in MB.
double resident_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("RssAnon:")) return std::stod(line.substr(8)) / 1024.0;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: index_bench VAULT [RUNS]\n", stderr);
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
    const auto data = std::filesystem::temp_directory_path() / ("index-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);

    // A note that 100 others link to by name (appended once; a second run finds them there).
    const std::string target = (*files)[files->size() / 3];
    const auto slash = target.rfind('/');
    const std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string stem = name.substr(0, name.rfind('.'));
    int linked = 0;
    for (std::size_t i = 1; linked < 100 && i < files->size(); i += 11) {
        const auto& file = (*files)[i];
        if (file == target || !file.ends_with(".md")) continue;
        std::ofstream(std::filesystem::path(vault) / file, std::ios::app) << "\nAlso [[" << stem << "]].\n";
        ++linked;
    }
    const std::string lonely = (*files)[files->size() / 3 + 1];

    // What the sketches cost: the index built in memory without them, then with them.
    for (const bool sketches : {false, true}) {
        malloc_trim(0);
        const double before_used = static_cast<double>(mallinfo2().uordblks) / 1048576.0;
        quorvane::VaultIndex index(state, {.data_dir = {}, .threads = 0, .settle = 1s, .sketches = sketches});
        if (!index.wait_current(600s)) return 1;
        malloc_trim(0);
        std::printf("index in memory %-15s  %8.1f MB allocated\n", sketches ? "with sketches" : "without sketches",
                    static_cast<double>(mallinfo2().uordblks) / 1048576.0 - before_used);
    }

    const quorvane::VaultIndex::Options options{.data_dir = data};
    double build_ms = 0;
    {
        const double before_mb = resident_mb();
        const double before_used = static_cast<double>(mallinfo2().uordblks) / 1048576.0;
        const auto start = Clock::now();
        quorvane::VaultIndex index(state, options);
        if (!index.wait_current(600s)) return 1;
        build_ms = ms_since(start);
        std::printf("index build                      %8.1f ms (%zu files read, on all cores); memory %+.0f MB resident, "
                    "%+.0f MB allocated\n",
                    build_ms, index.files_read(), resident_mb() - before_mb,
                    static_cast<double>(mallinfo2().uordblks) / 1048576.0 - before_used);

        for (const auto& [label, path] : {std::pair{"linked from 100", target}, std::pair{"another note", lonely}}) {
            std::size_t backlinks = 0;
            const double scan_ms = median_ms(runs, [&] {
                auto record = quorvane::links_for(state, path);
                backlinks = record ? record->backlinks.size() : 0;
            });
            std::size_t indexed = 0;
            const double index_ms = median_ms(runs * 20, [&] {
                auto record = index.links_for(path);
                indexed = record ? record->backlinks.size() : 0;
            });
            std::printf("links_for %-17s  index %8.3f ms   scan %8.1f ms   ratio %.4f   (%zu / %zu backlinks)%s\n", label,
                        index_ms, scan_ms, index_ms / scan_ms, indexed, backlinks,
                        index.last_source() == quorvane::VaultIndex::Source::Index ? "" : "  NOT FROM THE INDEX");
        }

        // The note search through the index beside the scan of every file and rg, on the same warm tree.
        const bool have_rg = run_quietly({"rg", "--version"});
        if (!have_rg) std::printf("rg not found\n");
        for (const std::string query : {"meeting", "zzzz", "#paper", "garden river", "summer 12", "e", "."}) {
            std::vector<std::string> left;
            quorvane::SearchAnswer last;
            std::string indexed_json;
            std::string scanned_json;
            std::size_t read = 0;
            std::size_t hits = 0;
            const double index_ms = median_ms(runs, [&] {
                auto found = index.search(query, 25);
                if (!found) return;
                indexed_json = quorvane::search_answer_json(*found).text;
                read = found->files_read;
                hits = found->hits.size();
                left.clear();
                for (const auto& hit : found->hits) {
                    if (hit.snippet_left) left.push_back(hit.path);
                }
                last = std::move(*found);
            });
            const bool from_index = index.last_source() == quorvane::VaultIndex::Source::Index;
            const double scan_ms = median_ms(runs, [&] {
                auto found = quorvane::search_notes(state, query, 25);
                if (found) scanned_json = quorvane::search_answer_json(*found).text;
            });
            const double rg_ms = have_rg ? median_ms(runs, [&] { run_quietly({"rg", "-l", "-i", "-F", "--", query, vault}); }) : 0;
            std::printf("search %-13s index %7.1f ms   scan %7.1f ms   ratio %.3f", query.c_str(), index_ms, scan_ms, index_ms / scan_ms);
            if (have_rg) std::printf("   rg -l -i %7.1f ms   ratio %.3f", rg_ms, index_ms / rg_ms);
            std::printf("   (%zu of %zu files read, %zu hits, %.2f MB answered)%s%s\n", read, files->size(), hits,
                        static_cast<double>(indexed_json.size()) / 1048576.0, indexed_json == scanned_json ? "" : "  ANSWERS DIFFER",
                        from_index ? "" : "  NOT FROM THE INDEX");
            if (!left.empty()) {
                // What answering every tie as a hit with its snippet took before: the same answer, every snippet made.
                const auto start = Clock::now();
                std::size_t k = 0;
                if (auto made = quorvane::snippets_for(state, query, left)) {
                    for (auto& hit : last.hits) {
                        if (!hit.snippet_left) continue;
                        hit.snippet = (*made)[k++];
                        hit.snippet_left = false;
                    }
                }
                const double made_ms = ms_since(start);
                const std::size_t whole = quorvane::search_answer_json(last).text.size();
                std::printf("  %zu ties answered as paths alone: %.2f MB answered against %.2f MB as hits with snippets (%.1f ms more to make them)\n",
                            left.size(), static_cast<double>(indexed_json.size()) / 1048576.0, static_cast<double>(whole) / 1048576.0,
                            made_ms);
            }
        }

        // Another program writes a note: the next answer waits for the listing and stamps to be checked.
        const double changed_ms = median_ms(runs, [&] {
            std::ofstream(std::filesystem::path(vault) / (*files)[7], std::ios::app) << "\n#touched\n";
            index.note_changed();
            (void)index.links_for(target);
        });
        std::printf("links_for after an outside write %8.1f ms (listing and stamps checked; one file read)\n", changed_ms);
        // The same, told the paths the watcher saw: only they are looked at.
        const double path_written_ms = median_ms(runs, [&] {
            std::ofstream(std::filesystem::path(vault) / (*files)[7], std::ios::app) << "\n#touched\n";
            index.note_paths({(*files)[7]}, {});
            (void)index.links_for(target);
        });
        int made = 0;
        const auto create_one = [&] {
            const std::string path = "a note made by another program " + std::to_string(made++) + ".md";
            std::ofstream(std::filesystem::path(vault) / path) << "[[" << name << "]]\n";
            return path;
        };
        const double path_created_ms = median_ms(runs, [&] {
            index.note_paths({create_one()}, {});
            (void)index.links_for(target);
        });
        const double full_created_ms = median_ms(runs, [&] {
            create_one();
            index.note_changed();
            (void)index.links_for(target);
        });
        std::printf("links_for after an outside write, told its path %8.1f ms (%.2fx the full pass); after a new note, told its path "
                    "%8.1f ms against %8.1f ms with the full pass (%.2fx)\n",
                    path_written_ms, path_written_ms / changed_ms, path_created_ms, full_created_ms, path_created_ms / full_created_ms);
        for (int i = 0; i < made; ++i) {
            std::filesystem::remove(std::filesystem::path(vault) / ("a note made by another program " + std::to_string(i) + ".md"));
        }
        index.note_changed();

        // The note moved back and forth with its links rewritten, reading every file or only those the index names.
        const auto moves = [&](bool narrowed) {
            std::string here = target;
            std::size_t rewritten = 0;
            const double ms = median_ms(runs, [&] {
                const std::string there = here == target ? target.substr(0, target.size() - name.size()) + "Moved " + name : target;
                std::function<bool(std::string_view)> may_link;
                std::optional<std::unordered_set<std::string>> naming;
                if (narrowed) naming = index.files_naming_move(here, there);
                if (naming) may_link = [&](std::string_view path) { return naming->contains(std::string(path)); };
                auto done = quorvane::rewrite_links_for_move(state, here, there, nullptr, may_link);
                rewritten = done ? done->size() : 0;
                if (done && quorvane::move_path(state, here, there)) here = there;
                index.note_changed();
            });
            if (here != target && quorvane::rewrite_links_for_move(state, here, target)) (void)quorvane::move_path(state, here, target);
            index.note_changed();
            return std::pair{ms, rewritten};
        };
        const auto [all_ms, all_files] = moves(false);
        const auto [narrow_ms, narrow_files] = moves(true);
        std::printf("move with link rewriting  index %8.1f ms   all read %8.1f ms   ratio %.2f   (%zu / %zu files rewritten)\n",
                    narrow_ms, all_ms, narrow_ms / all_ms, narrow_files, all_files);
    }
    {
        const auto start = Clock::now();
        quorvane::VaultIndex index(state, options);
        if (!index.wait_current(600s)) return 1;
        const double warm_ms = ms_since(start);
        std::printf("warm start from the database     %8.1f ms   build %8.1f ms   ratio %.2f   (%zu files read)\n", warm_ms,
                    build_ms, warm_ms / build_ms, index.files_read());
    }
    std::error_code error;
    std::filesystem::remove_all(data, error);
    return 0;
}
