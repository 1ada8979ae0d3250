// The local history's costs, each beside a baseline from the same run:
//   1. 1,000 saves of 10 KB notes through the write_file command (the core's
//      write: a new file, fsync, rename) with the history keeping the text
//      each save replaces, beside the same command with no history; with the
//      write-ahead log synced at checkpoints, which the disk thread makes
//      when idle (what the program uses), and synced on every record; and
//      taking the spooled texts into the database and packing them
//      afterwards, which happens off the save path; and where a save's time
//      goes ("history_bench 1 parts" prints only that, for a profiler).
//   2. The history's size for 1,000 notes edited 20 times each, once packed,
//      as a share of the raw text, beside what deflating each version whole
//      would take.
//   3. Listing and reading one version of a note with 10,000 versions,
//      beside the same for a note with 20.
// Shared machines are noisy: read the ratios.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "history/content_codec.hpp"
#include "history/history_store.hpp"
#include "run/command_table.hpp"
#include "run/history_keeper.hpp"
#include "timing.hpp"
#include "vault/file_ops.hpp"

namespace fs = std::filesystem;
using quorvane::Durability;
using quorvane::HistoryKeeper;
using quorvane::HistoryStore;
using quorvane::Origin;
using quorvane::bench::Clock;
using quorvane::bench::median_of;
using quorvane::bench::ms_since;

namespace {

// About `bytes` of words, the same for one seed, with one word in ~200
// changed from one edit to the next.
std::string note_text(std::uint32_t seed, int edit, std::size_t bytes) {
    static const char* const kWords[] = {"the", "vault", "keeps", "notes", "linked", "by", "wiki", "links",
                                         "and", "tags", "a", "draft", "of", "ideas", "meeting", "plan"};
    std::mt19937 words(seed);
    std::mt19937 edits(seed * 7919u + static_cast<std::uint32_t>(edit));
    std::string text = "# Note " + std::to_string(seed) + " (edit " + std::to_string(edit) + ")\n\n";
    while (text.size() < bytes) {
        text += kWords[words() % 16];
        if (edits() % 200 == 0) text += "-" + std::to_string(edit);
        text += words() % 12 == 0 ? "\n" : " ";
    }
    return text;
}

struct Scratch {
    fs::path path;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "quorvane-history-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~Scratch() {
        std::error_code error;
        fs::remove_all(path, error);
    }
};

// 1,000 saves: 100 notes of 10 KB, each saved 10 times with a small edit,
// through the write_file command as the disk thread runs it; with `history`,
// each save first keeps the text it replaces.
double saves_ms(const fs::path& root, HistoryKeeper* history) {
    fs::create_directories(root);
    quorvane::VaultState state{fs::canonical(root)};
    quorvane::CommandContext context{state, {}, {}, history};
    const auto& table = quorvane::command_table();
    const auto start = Clock::now();
    for (int round = 0; round < 10; ++round) {
        for (int note = 0; note < 100; ++note) {
            const std::string path = "note-" + std::to_string(note) + ".md";
            const std::string text = note_text(static_cast<std::uint32_t>(note), round, 10 * 1024);
            const auto saved = table.dispatch(context, "write_file", {{"path", path}, {"content", text}});
            if (!saved || saved->text.find("historyNotKept") != std::string::npos) std::abort();
        }
    }
    return ms_since(start);
}

// Where a save's time goes with the history on: the same 1,000 saves as the
// command makes them, each part timed on its own.
struct Parts {
    double read = 0, hash = 0, record = 0, write = 0;
};

Parts save_parts(const fs::path& root, const fs::path& data) {
    fs::create_directories(root);
    quorvane::VaultState state{fs::canonical(root)};
    HistoryKeeper keeper(data, Durability::ProcessCrash);
    auto store = keeper.store_for(*state.root_of());
    if (!store) std::abort();
    Parts parts;
    for (int round = 0; round < 10; ++round) {
        for (int note = 0; note < 100; ++note) {
            const std::string path = "note-" + std::to_string(note) + ".md";
            const std::string text = note_text(static_cast<std::uint32_t>(note), round, 10 * 1024);
            auto start = Clock::now();
            const auto current = quorvane::read_file(state, path);
            parts.read += ms_since(start);
            if (current) {
                start = Clock::now();
                static_cast<void>(quorvane::content_hash(*current));
                parts.hash += ms_since(start);
                start = Clock::now();
                if (!(*store)->keep(path, *current, Origin::Typed, keeper.stamp_ms())) std::abort();
                parts.record += ms_since(start);
            }
            start = Clock::now();
            if (!quorvane::write_file(state, path, text)) std::abort();
            parts.write += ms_since(start);
        }
    }
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc >= 2 ? std::atoi(argv[1]) : 3;
    Scratch scratch;
    // "parts": only the breakdown of a save, for a profiler.
    if (argc >= 3 && std::string(argv[2]) == "parts") {
        const Parts parts = save_parts(scratch.path / "parts", scratch.path / "parts-data");
        std::printf("read %.1f ms, spool %.1f ms (SHA-256 %.1f ms), write %.1f ms\n", parts.read, parts.record,
                    parts.hash, parts.write);
        return 0;
    }

    // 1. Saves, the three ways taken in turn so the machine's moods fall on each alike.
    std::vector<double> plain, checkpointed, synced, packing;
    for (int run = 0; run < runs; ++run) {
        const fs::path dir = scratch.path / ("saves-" + std::to_string(run));
        plain.push_back(saves_ms(dir / "plain", nullptr));
        {
            HistoryKeeper history(dir / "checkpointed-data", Durability::ProcessCrash);
            checkpointed.push_back(saves_ms(dir / "checkpointed", &history));
            // What the disk thread does at its next quiet moment: pack, then checkpoint.
            const auto start = Clock::now();
            while (history.idle_work([] { return false; })) {
            }
            packing.push_back(ms_since(start));
        }
        {
            HistoryKeeper history(dir / "synced-data", Durability::PowerLoss);
            synced.push_back(saves_ms(dir / "synced", &history));
        }
    }
    const double plain_ms = median_of(plain);
    std::printf("1,000 saves of 10 KB notes (write_file), median of %d runs\n", runs);
    std::printf("  %-50s %9.1f ms  (baseline)\n", "no history: write + fsync + rename", plain_ms);
    std::printf("  %-50s %9.1f ms  %.2fx  (goal <= 1.15x)\n", "history first, log synced at idle checkpoints",
                median_of(checkpointed), median_of(checkpointed) / plain_ms);
    std::printf("  %-50s %9.1f ms  %.2fx\n", "history first, log synced on every record", median_of(synced),
                median_of(synced) / plain_ms);
    std::printf("  %-50s %9.1f ms  %.2fx  (later, when the disk thread is idle)\n",
                "ingesting and packing them, trim, checkpoint", median_of(packing), median_of(packing) / plain_ms);
    {
        const Parts parts = save_parts(scratch.path / "parts", scratch.path / "parts-data");
        std::printf("  where the time goes with the history on: reading the note %.1f ms, spooling its text %.1f ms "
                    "(SHA-256 of it alone, now left to the idle ingest: %.1f ms), writing %.1f ms\n",
                    parts.read, parts.record, parts.hash, parts.write);
    }

    // 2. Size: 1,000 notes of 10 KB, 20 versions each.
    {
        const fs::path database = scratch.path / "size.sqlite";
        auto history = HistoryStore::open(database, Durability::ProcessCrash);
        if (!history) return 1;
        std::uint64_t raw = 0;
        std::uint64_t whole = 0;
        for (int edit = 0; edit < 20; ++edit) {
            for (int note = 0; note < 1000; ++note) {
                const std::string text = note_text(static_cast<std::uint32_t>(note), edit, 10 * 1024);
                raw += text.size();
                whole += quorvane::deflate_text(text).size();
                if (!history->record("n/" + std::to_string(note) + ".md", text, Origin::Typed, edit)) return 1;
            }
        }
        const std::uint64_t recorded = *history->size_bytes();
        if (!history->pack()) return 1;
        const std::uint64_t stored = *history->size_bytes();
        history = quorvane::fail("closed");  // checkpoints the log into the file
        const std::uint64_t file = fs::file_size(database);
        std::printf("1,000 notes x 20 versions, %.1f MB of text\n", raw / 1e6);
        std::printf("  %-46s %9.1f MB  %5.1f%%\n", "as recorded, before packing", recorded / 1e6,
                    100.0 * recorded / raw);
        std::printf("  %-46s %9.1f MB  %5.1f%%  (baseline)\n", "each version deflated whole", whole / 1e6,
                    100.0 * whole / raw);
        std::printf("  %-46s %9.1f MB  %5.1f%%  (goal <= 10%%)\n", "packed (deltas on the previous)",
                    stored / 1e6, 100.0 * stored / raw);
        std::printf("  %-46s %9.1f MB  %5.1f%%\n", "database file", file / 1e6, 100.0 * file / raw);
    }

    // 3. A note with 10,000 versions beside one with 20.
    {
        auto history = HistoryStore::open(scratch.path / "long.sqlite", Durability::ProcessCrash);
        if (!history) return 1;
        for (int edit = 0; edit < 10000; ++edit) {
            if (!history->record("long.md", note_text(1, edit, 10 * 1024), Origin::Typed, edit)) return 1;
            if (edit < 20 && !history->record("short.md", note_text(2, edit, 10 * 1024), Origin::Typed, edit)) return 1;
        }
        if (!history->pack()) return 1;
        const auto list_and_read = [&](const char* path) {
            std::vector<double> times;
            for (int run = 0; run < 21; ++run) {
                const auto start = Clock::now();
                auto versions = history->versions(path);
                if (!versions || versions->empty()) std::abort();
                // A version from the middle: the longest way back through its deltas is as likely there as anywhere.
                auto text = history->text((*versions)[versions->size() / 2].id);
                if (!text || text->empty()) std::abort();
                times.push_back(ms_since(start));
            }
            return median_of(times);
        };
        const double short_ms = list_and_read("short.md");
        const double long_ms = list_and_read("long.md");
        std::printf("listing a note's versions and reading one, median of 21\n");
        std::printf("  %-46s %9.2f ms  (baseline)\n", "20 versions", short_ms);
        std::printf("  %-46s %9.2f ms  %.1fx  (goal < 100 ms)\n", "10,000 versions", long_ms, long_ms / short_ms);
    }
    return 0;
}
