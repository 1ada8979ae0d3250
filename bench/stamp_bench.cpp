// Times stat_files for 50 notes of a vault beside one read_file of a note of
// typical size, both through the command table as the page calls them, and
// prints the ratio. The page asks for every loaded note's stamp at once, so
// one stat_files call should cost about as much as reading one note.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "run/command_table.hpp"
#include "timing.hpp"
#include "vault/listing.hpp"

using quorvane::bench::median_ms;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: stamp_bench VAULT [RUNS]\n", stderr);
        return 2;
    }
    const std::string vault = argv[1];
    const int runs = argc >= 3 ? std::stoi(argv[2]) : 201;
    quorvane::VaultState state{std::filesystem::canonical(vault)};
    quorvane::CommandContext context{state, {}};
    const auto& table = quorvane::command_table();

    auto files = quorvane::list_files(state);
    if (!files || files->size() < 50) {
        std::fputs("stamp_bench: the vault needs at least 50 files\n", stderr);
        return 1;
    }
    // 50 notes spread over the whole vault.
    quorvane::Json paths = quorvane::Json::array();
    for (std::size_t i = 0; i < 50; ++i) paths.push_back((*files)[i * files->size() / 50]);
    // The one read: the note of median size among them.
    std::vector<std::pair<std::uintmax_t, std::string>> sized;
    for (const auto& path : paths) {
        const auto rel = path.get<std::string>();
        sized.emplace_back(std::filesystem::file_size(std::filesystem::path(vault) / rel), rel);
    }
    std::sort(sized.begin(), sized.end());
    const auto& [read_size, read_path] = sized[sized.size() / 2];

    const quorvane::Json stat_args{{"paths", paths}};
    const quorvane::Json read_args{{"path", read_path}};
    quorvane::CommandResult stamps = quorvane::fail("not run");
    auto stat_files = [&] { stamps = table.dispatch(context, "stat_files", stat_args); };
    auto read_file = [&] { (void)table.dispatch(context, "read_file", read_args); };
    stat_files();  // warm
    read_file();

    const double read_ms = median_ms(runs, read_file);
    const double stat_ms = median_ms(runs, stat_files);
    std::size_t stamped = 0;
    if (stamps) {
        const auto answer = quorvane::Json::parse(stamps->text);
        for (const auto& [path, stamp] : answer.items()) stamped += stamp.is_string();
    }
    std::printf("vault %s: %zu files, median of %d runs\n", vault.c_str(), files->size(), runs);
    std::printf("  %-34s %9.3f ms  (baseline, %ju bytes)\n", "read_file, one note", read_ms, read_size);
    std::printf("  %-34s %9.3f ms  ratio %.2fx  (%zu stamps)\n", "stat_files, 50 notes", stat_ms, stat_ms / read_ms,
                stamped);
    return 0;
}
