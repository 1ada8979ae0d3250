// Times stat_files for 50 notes of a vault beside one read_file of a note of
// typical size, both through the command table as the page calls them, and
// prints the ratio. The page asks for every loaded note's stamp at once, so
// one stat_files call should cost about as much as reading one note.
// Then the wait of a read_file sent right behind a stat_files of 100,000
// paths, through the host's lanes: with the stat on the disk thread as it
// once ran, and where the table runs it, beside a read sent alone.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "run/command_lanes.hpp"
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

    // The wait of one read sent behind a large stat (or alone), until its answer.
    quorvane::Json many = quorvane::Json::array();
    for (std::size_t i = 0; i < 100'000; ++i) many.push_back((*files)[i % files->size()] + "?" + std::to_string(i));
    const quorvane::Json many_args{{"paths", many}};
    GMainContext* loop = g_main_context_new();
    quorvane::SerialWorker disk(loop);
    quorvane::CommandLanes lanes(disk, context, loop);
    const auto& table_stat = *table.find("stat_files");
    quorvane::CommandSpec serial_stat = table_stat;
    serial_stat.runs_on = quorvane::RunsOn::Serial;
    auto read_wait = [&](const quorvane::CommandSpec* stat) {
        int answered = 0;
        double read_ms = 0;
        if (stat) lanes.submit(*stat, many_args, [&](quorvane::CommandResult) { ++answered; });
        const auto sent = quorvane::bench::Clock::now();
        lanes.submit(*table.find("read_file"), read_args, [&](quorvane::CommandResult) {
            read_ms = quorvane::bench::ms_since(sent);
            ++answered;
        });
        while (answered < (stat ? 2 : 1)) g_main_context_iteration(loop, TRUE);
        return read_ms;
    };
    const int wait_runs = 11;
    std::vector<double> alone, behind_serial, behind_table;
    for (int i = 0; i < wait_runs; ++i) {
        alone.push_back(read_wait(nullptr));
        behind_serial.push_back(read_wait(&serial_stat));
        behind_table.push_back(read_wait(&table_stat));
    }
    const double alone_ms = quorvane::bench::median_of(alone);
    const double serial_ms = quorvane::bench::median_of(behind_serial);
    const double table_ms = quorvane::bench::median_of(behind_table);
    std::printf("  read_file's wait, median of %d runs:\n", wait_runs);
    std::printf("  %-34s %9.3f ms  (baseline)\n", "sent alone", alone_ms);
    std::printf("  %-34s %9.3f ms  ratio %.1fx\n", "behind 100,000-path stat, disk lane", serial_ms, serial_ms / alone_ms);
    std::printf("  %-34s %9.3f ms  ratio %.1fx\n", "behind 100,000-path stat, as run", table_ms, table_ms / alone_ms);
    g_main_context_unref(loop);
    return 0;
}
