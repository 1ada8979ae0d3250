/*
 * Turns move and preview records into checksummed text and back, and stores such text in files
 * that are replaced whole. Encoding goes from the struct to JSON to a framed text; decoding checks
 * the frame first, then the kind, then each field, and gives an error at the first thing that does
 * not fit. The file functions carry bytes without looking into them, so what read_record_file
 * returns still has to go through the decoder of the expected kind. The functions share no state
 * between calls.
 */
#include "vault/operation_journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "vault/vault_dir.hpp"

namespace quorvane {

namespace {

constexpr std::string_view kMagic = "QVJ1 ";

// 64-bit FNV-1a: xor the byte in, then multiply, in that order. The constants and the order are
// part of the file format, since a change would make records already on disk fail their check.
std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed,
        // which would flip the upper 56 bits and give another sum.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string framed(const Json& body) { return framed_record_text(dump_json(body)); }

Error unreadable(std::string why) { return Error{ErrorKind::Other, "The record cannot be read: " + std::move(why)}; }

// Undoes framed_record_text and answers the JSON object. The checksum is compared before parsing,
// so a torn body is reported as damaged rather than as bad JSON.
Result<Json> unframed(std::string_view bytes, std::string_view kind) {
    if (!bytes.starts_with(kMagic)) return fail(unreadable("it is not a record of this program"));
    // The mark takes 5 bytes and the sum 16, so the line break must sit at index 21 and the body
    // starts at 22. The size test comes first to keep bytes[head] in range.
    const std::size_t head = kMagic.size() + 16;
    if (bytes.size() < head + 1 || bytes[head] != '\n') return fail(unreadable("it is cut short"));
    const std::string_view check = bytes.substr(kMagic.size(), 16);
    const std::string_view text = bytes.substr(head + 1);
    char expected[17];
    std::snprintf(expected, sizeof expected, "%016llx", static_cast<unsigned long long>(fnv1a64(text)));
    if (check != expected) return fail(unreadable("it was cut short or changed"));
    auto json = read_json(text);
    if (!json || !json->is_object()) return fail(unreadable("it is not a JSON object"));
    // The kind keeps one record from being decoded as the other: a whole preview record given to
    // decode_move_record ends here.
    const auto found = json->find("kind");
    if (found == json->end() || !found->is_string() || found->get<std::string>() != kind) {
        return fail(unreadable("it is a record of another kind"));
    }
    return std::move(*json);
}

bool string_at(const Json& object, const char* key, std::string& out) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return false;
    out = found->get<std::string>();
    return true;
}

// Accepts only a JSON integer that is not negative; -1, 1.5 or "7" count as missing.
bool count_at(const Json& object, const char* key, std::uint64_t& out) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_unsigned()) return false;
    out = found->get<std::uint64_t>();
    return true;
}

// These words are stored in the record and matched again in decode_move_record, so a new phase
// needs its word in both places.
const char* phase_name(MovePhase phase) {
    switch (phase) {
        case MovePhase::Links: return "links";
        case MovePhase::Copying: return "copying";
        case MovePhase::Removing: return "removing";
    }
    return "links";
}

// A rename or unlink changes the folder, not the file, so the folder itself has to be synced for
// the change to outlast a power loss.
void sync_folder_of(const fs::path& path) {
    Fd folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
}

}  // namespace

std::string framed_record_text(std::string_view text) {
    char check[17];
    // Padding to 16 digits keeps the first line at a fixed width, which unframed relies on.
    std::snprintf(check, sizeof check, "%016llx", static_cast<unsigned long long>(fnv1a64(text)));
    return std::string(kMagic) + check + "\n" + std::string(text);
}

std::string encode_move_record(const MoveRecord& record) {
    Json notes = Json::array();
    for (const auto& note : record.notes) notes.push_back({{"path", note.path}, {"before", note.before}, {"after", note.after}});
    return framed(Json{{"kind", "move"},
                       {"from", record.from},
                       {"to", record.to},
                       {"phase", phase_name(record.phase)},
                       {"copyDevice", record.copy_device},
                       {"copyInode", record.copy_inode},
                       {"notes", std::move(notes)}});
}

std::string encode_preview_record(const PreviewRecord& record) {
    Json body{{"kind", "preview"}, {"path", record.path}, {"proposal", record.proposal}};
    // Null stands for no original, which keeps it apart from an original that was an empty text.
    body["original"] = record.original ? Json(*record.original) : Json(nullptr);
    return framed(body);
}

Result<MoveRecord> decode_move_record(std::string_view bytes) {
    auto json = unframed(bytes, "move");
    if (!json) return fail(json.error());
    MoveRecord record;
    std::string phase;
    if (!string_at(*json, "from", record.from) || !string_at(*json, "to", record.to) ||
        !string_at(*json, "phase", phase) || !count_at(*json, "copyDevice", record.copy_device) ||
        !count_at(*json, "copyInode", record.copy_inode)) {
        return fail(unreadable("a field is missing"));
    }
    if (record.from.empty() || record.to.empty()) return fail(unreadable("a path is empty"));
    if (phase == "links") record.phase = MovePhase::Links;
    else if (phase == "copying") record.phase = MovePhase::Copying;
    else if (phase == "removing") record.phase = MovePhase::Removing;
    else return fail(unreadable("its step is unknown"));
    const auto notes = json->find("notes");
    if (notes == json->end() || !notes->is_array()) return fail(unreadable("its notes are missing"));
    // One incomplete note refuses the whole record instead of yielding part of the list; an empty
    // list is accepted.
    for (const auto& entry : *notes) {
        JournalNote note;
        if (!entry.is_object() || !string_at(entry, "path", note.path) || !string_at(entry, "before", note.before) ||
            !string_at(entry, "after", note.after) || note.path.empty()) {
            return fail(unreadable("a note is incomplete"));
        }
        record.notes.push_back(std::move(note));
    }
    return record;
}

Result<PreviewRecord> decode_preview_record(std::string_view bytes) {
    auto json = unframed(bytes, "preview");
    if (!json) return fail(json.error());
    PreviewRecord record;
    if (!string_at(*json, "path", record.path) || !string_at(*json, "proposal", record.proposal) || record.path.empty()) {
        return fail(unreadable("a field is missing"));
    }
    const auto original = json->find("original");
    // A missing key is refused although null is accepted, so absence is not mistaken for "no
    // original".
    if (original == json->end()) return fail(unreadable("a field is missing"));
    if (original->is_string()) record.original = original->get<std::string>();
    else if (!original->is_null()) return fail(unreadable("a field is of the wrong type"));
    return record;
}

Status write_record_file(const fs::path& path, std::string_view bytes) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) return fail(system_error(error.value()));
    std::random_device random;
    // The temporary file sits in the same folder as the target, because rename cannot cross file
    // systems.
    const fs::path temp = path.string() + ".new-" + std::to_string(random());
    {
        // O_EXCL makes a name already taken an error instead of overwriting that file.
        Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) return fail(last_system_error());
        const char* data = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd.get(), data, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                // The error is taken before unlink, which may itself change errno.
                const Error failed = last_system_error();
                ::unlink(temp.c_str());
                return fail(failed);
            }
            // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        // The data must be on disk before the rename; otherwise a crash could leave the final name
        // on an incomplete file.
        if (::fsync(fd.get()) != 0 || fd.close_checked() != 0) {
            const Error failed = last_system_error();
            ::unlink(temp.c_str());
            return fail(failed);
        }
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const Error failed = last_system_error();
        ::unlink(temp.c_str());
        return fail(failed);
    }
    sync_folder_of(path);
    return {};
}

Result<std::optional<std::string>> read_record_file(const fs::path& path) {
    // O_NOFOLLOW refuses a link as the last name, and O_NONBLOCK keeps the open from waiting on a
    // pipe without a writer.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return std::optional<std::string>{};
        return fail(last_system_error());
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(last_system_error());
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return std::optional<std::string>(std::move(bytes));
}

Status remove_record_file(const fs::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(last_system_error());
    sync_folder_of(path);
    return {};
}

}  // namespace quorvane
