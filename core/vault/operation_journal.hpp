#pragma once
// The record of a piece of work that changes several files at once (a move
// with its links rewritten, a copy onto another drive) or that puts a text on
// disk before the user has decided (an AI preview). It is written and synced
// before the first change, outside the vault, and removed when the work is
// done, so that after a crash or a kill the next start knows what was under
// way and can finish or undo it. One file per record, written whole: a
// temporary file, synced, renamed into place.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace quorvane {

namespace fs = std::filesystem;

// One note the work rewrites: its path before the move and both texts.
struct JournalNote {
    std::string path;
    std::string before;
    std::string after;
    bool operator==(const JournalNote&) const = default;
};

enum class MovePhase {
    Links,     // the notes are being rewritten, then the item renamed
    Copying,   // the item is being copied onto another drive; the source is whole
    Removing,  // the copy is whole and synced; the source is being removed
};

struct MoveRecord {
    std::string from;  // vault-relative, cleaned
    std::string to;
    std::vector<JournalNote> notes;
    MovePhase phase = MovePhase::Links;
    // The folder the copy made at `to` (its device and inode), once it is made.
    std::uint64_t copy_device = 0;
    std::uint64_t copy_inode = 0;
    bool operator==(const MoveRecord&) const = default;
};

// An AI proposal shown in the editor and not yet approved or reverted.
struct PreviewRecord {
    std::string path;
    std::optional<std::string> original;  // none: the preview created the file
    std::string proposal;
    bool operator==(const PreviewRecord&) const = default;
};

// The bytes of a record: a first line with a check of the rest, then JSON.
// A record's bytes for the body `text`: a first line with the program's mark
// and the text's checksum, then the text.
std::string framed_record_text(std::string_view text);

std::string encode_move_record(const MoveRecord& record);
std::string encode_preview_record(const PreviewRecord& record);
// Any bytes at all: a record, or why they are none (torn, changed, another kind).
Result<MoveRecord> decode_move_record(std::string_view bytes);
Result<PreviewRecord> decode_preview_record(std::string_view bytes);

// Writes `bytes` as the file `path` whole and synced (its folder made when missing).
Status write_record_file(const fs::path& path, std::string_view bytes);
// The file's bytes, or none when there is no file.
Result<std::optional<std::string>> read_record_file(const fs::path& path);
// Removes the record; its absence is no failure.
Status remove_record_file(const fs::path& path);

}  // namespace quorvane
