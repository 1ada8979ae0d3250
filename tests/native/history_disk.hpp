#pragma once
// What a history database holds on disk, read through a connection of its
// own, and note texts for the history tests.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

namespace quorvane::testing {

// The first column of the first row `sql` answers from the database at
// `path`, opened read-only beside any other connection; -1 when it cannot be read.
inline std::int64_t on_disk(const std::filesystem::path& path, const char* sql) {
    sqlite3* db = nullptr;
    std::int64_t value = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
            value = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return value;
}

// A note of about `bytes` bytes of words drawn from `seed`, with `edit`
// words changed here and there: successive edits differ a little, as a
// note does between saves.
inline std::string note_text(std::uint32_t seed, int edit, std::size_t bytes = 4096) {
    static const char* const kWords[] = {"the", "vault", "keeps", "notes", "linked", "by", "wiki", "links",
                                         "and", "tags", "a", "draft", "of", "ideas", "meeting", "plan"};
    std::mt19937 words(seed);
    std::mt19937 edits(seed * 7919u + static_cast<std::uint32_t>(edit));
    std::string text = "# Note " + std::to_string(seed) + "\n\n";
    while (text.size() < bytes) {
        text += kWords[words() % 16];
        // About one word in 200 differs from one edit to the next.
        if (edits() % 200 == 0) text += "-" + std::to_string(edit);
        text += words() % 12 == 0 ? "\n" : " ";
    }
    return text;
}

// `bytes` bytes that no compressor can shrink.
inline std::string random_bytes(std::uint32_t seed, std::size_t bytes) {
    std::mt19937 random(seed);
    std::string out(bytes, '\0');
    for (auto& c : out) c = static_cast<char>(random());
    return out;
}

}  // namespace quorvane::testing
