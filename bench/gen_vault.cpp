// Generates a synthetic vault for benchmarks: notes of realistic sizes in
// nested folders, with wiki links to each other and #tags. Deterministic for
// a given seed.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kWords[] = {"vault", "note", "idea", "draft", "meeting", "project", "plan",
                                  "review", "query", "table", "design", "release", "garden", "river",
                                  "market", "paper", "signal", "window", "thread", "summer"};
// Six of the ten entries are .md, so a uniform draw makes about 60% of the notes Markdown.
constexpr const char* kExtensions[] = {".md", ".md", ".md", ".md", ".md", ".md", ".txt", ".html", ".sql", ".ts"};

int usage() {
    std::fputs("usage: gen_vault DIR --notes N [--seed S]\n"
               "Writes N files into DIR (which must not exist yet): about 20 to a folder,\n"
               "folders nested up to four deep, sizes log-normal around 2 KB, each note\n"
               "holding wiki links to other notes and a few #tags.\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || std::string(argv[2]) != "--notes") return usage();
    const fs::path root = argv[1];
    const long count = std::stol(argv[3]);
    unsigned seed = 42;
    if (argc >= 6 && std::string(argv[4]) == "--seed") seed = static_cast<unsigned>(std::stoul(argv[5]));
    if (fs::exists(root)) {
        std::fprintf(stderr, "gen_vault: %s exists already\n", root.c_str());
        return 1;
    }
    // The random choices below all draw from this one engine, so an added, removed or reordered
    // draw changes what is generated after it for the same seed.
    std::mt19937 rng(seed);
    std::lognormal_distribution<double> size_dist(7.3, 0.9);  // median ~1.5 KB, long tail
    auto word = [&] { return std::string(kWords[rng() % std::size(kWords)]); };

    // Folder paths first, so links can name notes anywhere in the vault.
    std::vector<fs::path> folders{""};
    // The vault's top folder counts as one: 1000 notes give 50 folders, and with fewer than 40
    // notes they all land in the top folder.
    const long folder_count = std::max(1L, count / 20);
    while (static_cast<long>(folders.size()) < folder_count) {
        const fs::path& parent = folders[rng() % folders.size()];
        // The empty path has no components, so it always qualifies as a parent and the loop can
        // end; a parent already four deep is drawn again.
        if (std::distance(parent.begin(), parent.end()) >= 4) continue;
        // The number keeps folder names distinct when words repeat.
        folders.push_back(parent / (word() + "-" + std::to_string(folders.size())));
    }
    std::vector<fs::path> notes;
    notes.reserve(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) {
        // Notes are dealt out in turn: with 50 folders, notes 0, 50 and 100 share the top one.
        const auto& folder = folders[static_cast<std::size_t>(i) % folders.size()];
        // The index makes each stem unique, so a link by stem names exactly one note.
        notes.push_back(folder / (word() + " " + word() + " " + std::to_string(i) + kExtensions[rng() % std::size(kExtensions)]));
    }
    for (const auto& folder : folders) fs::create_directories(root / folder);

    long bytes = 0;
    for (const auto& note : notes) {
        const auto target_size = static_cast<std::size_t>(std::min(size_dist(rng), 200000.0));
        std::string text = "# " + note.stem().string() + "\n\n";
        while (text.size() < target_size) {
            // Roll 0 writes a link, 1 a tag, 2 a word that ends the line, and 3 to 11 a plain
            // word. The size is checked between pieces, so a text may run past its target by part
            // of one.
            const unsigned roll = rng() % 12;
            if (roll == 0) {
                text += "[[" + notes[rng() % notes.size()].stem().string() + "]] ";
            } else if (roll == 1) {
                text += "#" + word() + " ";
            } else {
                text += word() + (roll == 2 ? ".\n" : " ");
            }
        }
        std::ofstream(root / note, std::ios::binary) << text;
        bytes += static_cast<long>(text.size());
    }
    std::printf("wrote %ld files in %zu folders, %.1f MB, into %s\n", count, folders.size(), bytes / 1e6,
                root.c_str());
    return 0;
}
