// The record of unfinished work, read and recovered against a vault on disk
// that holds links out of it. The first byte picks the form of the rest:
// 0: the record file's bytes as they are (torn, changed, anything at all);
// 1: a JSON body framed with a true check, so the fields are reached;
// 2: a record built from the bytes (paths from the vault, outside it and
//    made up; texts as given; any step) and recovered as the next start would.
// Invariants: recovery always answers, in words; nothing outside the vault
// changes; the record is gone afterwards and a second recovery finds
// nothing; a record that reads back is written back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "invariant.hpp"
#include "scratch_vault.hpp"
#include "vault/journaled_move.hpp"
#include "vault/operation_journal.hpp"

namespace {

using namespace quorvane;

void add_links(const fs::path& root) {
    const fs::path top = root.parent_path().parent_path();
    std::error_code ec;
    fs::create_symlink("../beside.md", root / "out.md", ec);
    fs::create_symlink(top / "up", root / "outdir", ec);
    fs::create_symlink("..", root / "parent", ec);
    fs::create_symlink("folder", root / "infolder", ec);
}

// Bytes taken one piece at a time; empty once used up.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    unsigned byte() {
        if (bytes_.empty()) return 0;
        const auto b = static_cast<unsigned char>(bytes_.front());
        bytes_.remove_prefix(1);
        return b;
    }
    std::string text() {
        const std::size_t n = std::min<std::size_t>(byte() % 48, bytes_.size());
        std::string piece(bytes_.substr(0, n));
        bytes_.remove_prefix(n);
        return piece;
    }
    std::string path() {
        static const char* const kPaths[] = {"note.md", "folder", "folder/inner.md", "folder/deep", "folder/deep/x.txt",
                                             "img.png", "bad.md", "ignored/hidden.md", "out.md", "outdir", "outdir/beside.md",
                                             "parent/canary.md", "infolder/inner.md", "new.md", "folder/new",
                                             "../up/beside.md", "/etc/passwd", "a\\b", ""};
        const unsigned pick = byte();
        if (pick % 4 == 3) return text();
        return kPaths[pick % (sizeof kPaths / sizeof kPaths[0])];
    }

private:
    std::string_view bytes_;
};

fs::path journal_path() {
    static const fs::path path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvane-journal-fuzz-XXXXXX";
        if (!::mkdtemp(folder.data())) fuzz::broken("no folder for the record");
        return fs::path(folder) / "vault.move";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchVault scratch;
    if (size == 0) return 0;
    scratch.reset();
    add_links(scratch.root());
    const VaultState state(scratch.root());
    const fs::path journal = journal_path();
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::string bytes;
    switch (data[0] % 3) {
        case 0: bytes = rest; break;
        case 1: bytes = framed_record_text(rest); break;
        default: {
            Reader reader(rest);
            MoveRecord record;
            record.from = reader.path();
            record.to = reader.path();
            record.phase = static_cast<MovePhase>(reader.byte() % 3);
            if (reader.byte() % 2) {
                record.copy_device = reader.byte();
                record.copy_inode = reader.byte();
            }
            for (unsigned n = reader.byte() % 4; n > 0; --n) {
                record.notes.push_back({reader.path(), reader.text(), reader.text()});
            }
            bytes = encode_move_record(record);
            break;
        }
    }

    if (auto decoded = decode_move_record(bytes)) {
        const auto again = decode_move_record(encode_move_record(*decoded));
        if (!again || !(*again == *decoded)) fuzz::broken("a record read back is not written back the same");
    } else if (decoded.error().message.empty()) {
        fuzz::broken("a record refused without a reason");
    }

    if (!write_record_file(journal, bytes)) fuzz::broken("the record could not be written");
    auto recovered = recover_operations(state, journal);
    if (!recovered) {
        if (recovered.error().message.empty()) fuzz::broken("recovery failed without a reason");
    } else {
        if (recovered->size() != 1) fuzz::broken("a record found was not told as one sentence");
        if ((*recovered)[0].empty()) fuzz::broken("recovery told an empty sentence");
        if (fs::exists(fs::symlink_status(journal))) fuzz::broken("the record stayed after recovery");
        auto second = recover_operations(state, journal);
        if (!second || !second->empty()) fuzz::broken("a second recovery found something");
    }
    if (const auto changed = scratch.outside_changes(); !changed.empty()) {
        fuzz::broken("recovery changed something outside the vault: " + changed);
    }
    return 0;
}
