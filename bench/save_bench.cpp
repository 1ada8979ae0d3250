// What guarding a save costs, beside a plain save in the same run: 1,000
// saves of 10 KB notes through the write_file command (a new unnamed file,
// fsync, swapped into place), the same naming the stamp the previous save
// answered (checked right before the swap), and the same for notes with a
// second name (written in place: the old text read, the length reserved,
// the old text put back on failure). Shared machines are noisy: read the ratios.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run/command_table.hpp"
#include "timing.hpp"

namespace fs = std::filesystem;
using quorvane::Json;
using quorvane::bench::Clock;
using quorvane::bench::median_of;
using quorvane::bench::ms_since;

namespace {

enum class Kind { Plain, Stamped, SecondName };

std::string text_of(int note, int round) {
    std::string text = "# Note " + std::to_string(note) + " round " + std::to_string(round) + "\n";
    while (text.size() < 10 * 1024) text += "the vault keeps notes linked by wiki links and tags, a draft of ideas\n";
    return text;
}

double saves_ms(const fs::path& root, Kind kind) {
    fs::create_directories(root);
    quorvane::VaultState state{fs::canonical(root)};
    quorvane::CommandContext context{state, {}};
    const auto& table = quorvane::command_table();
    std::vector<std::string> stamps(100);
    for (int note = 0; note < 100; ++note) {
        const std::string path = "note-" + std::to_string(note) + ".md";
        const auto saved = table.dispatch(context, "write_file", {{"path", path}, {"content", text_of(note, 0)}});
        if (!saved) std::abort();
        stamps[note] = Json::parse(saved->text).at("stamp");
        if (kind == Kind::SecondName) fs::create_hard_link(root / path, root / ("alias-" + path));
    }
    const auto start = Clock::now();
    for (int round = 1; round <= 10; ++round) {
        for (int note = 0; note < 100; ++note) {
            Json args{{"path", "note-" + std::to_string(note) + ".md"}, {"content", text_of(note, round)}, {"mustExist", true}};
            if (kind != Kind::Plain) args["expectStamp"] = stamps[note];
            const auto saved = table.dispatch(context, "write_file", args);
            if (!saved) std::abort();
            if (kind != Kind::Plain) stamps[note] = Json::parse(saved->text).at("stamp");
        }
    }
    return ms_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc >= 2 ? std::atoi(argv[1]) : 5;
    std::string pattern = (fs::temp_directory_path() / "quorvane-save-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path scratch = pattern;
    std::vector<double> plain, stamped, second_name;
    for (int run = 0; run < runs; ++run) {
        const fs::path dir = scratch / std::to_string(run);
        plain.push_back(saves_ms(dir / "plain", Kind::Plain));
        stamped.push_back(saves_ms(dir / "stamped", Kind::Stamped));
        second_name.push_back(saves_ms(dir / "second-name", Kind::SecondName));
    }
    const double base = median_of(plain);
    std::printf("1,000 saves of 10 KB notes (write_file), median of %d runs\n", runs);
    std::printf("  %-56s %8.1f ms  (baseline)\n", "plain: unnamed file, fsync, swapped into place", base);
    std::printf("  %-56s %8.1f ms  %.2fx\n", "naming the stamp of the last save (checked before the swap)",
                median_of(stamped), median_of(stamped) / base);
    std::printf("  %-56s %8.1f ms  %.2fx\n", "notes with a second name: in place, reserved, kept for undo",
                median_of(second_name), median_of(second_name) / base);
    std::error_code error;
    fs::remove_all(scratch, error);
    return 0;
}
