// The path rules against a vault on disk that holds links: some stay inside,
// some lead out (relative, absolute, to a folder, dangling), one loops. The
// first byte picks a file command, the rest is one or two vault-relative paths
// separated by a newline. Invariants: nothing outside the vault changes,
// nothing outside is read, and every command answers (a value or a reason).
#include <cstdint>
#include <string>
#include <string_view>

#include "invariant.hpp"
#include "scratch_vault.hpp"
#include "vault/file_ops.hpp"
#include "vault/file_stamps.hpp"
#include "vault/vault_dir.hpp"

namespace {

using namespace quorvane;

void add_links(const fs::path& root) {
    const fs::path top = root.parent_path().parent_path();
    std::error_code ec;
    fs::create_symlink("../beside.md", root / "out.md", ec);
    fs::create_symlink(top / "canary.md", root / "abs.md", ec);
    fs::create_symlink("..", root / "up", ec);
    fs::create_symlink("../../vault2", root / "neighbour", ec);
    fs::create_symlink(".", root / "self", ec);
    fs::create_symlink("folder/inner.md", root / "in.md", ec);
    fs::create_symlink(root / "note.md", root / "absin.md", ec);
    fs::create_symlink("../new.md", root / "dangle.md", ec);
    fs::create_symlink("loop", root / "loop", ec);
}

// Texts that live outside the vault: a read that answers one of them escaped.
bool is_outside_text(const std::string& text) {
    return text.find("outside the vault") != std::string::npos || text.find("one level up") != std::string::npos ||
           text.find("a neighbour whose name") != std::string::npos;
}

template <class T>
void must_answer(const Result<T>& result, const char* what) {
    if (!result && result.error().message.empty()) fuzz::broken(std::string(what) + " refused with an empty error");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchVault scratch;
    if (size == 0) return 0;
    scratch.reset();
    add_links(scratch.root());
    const VaultState state(scratch.root());
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto newline = rest.find('\n');
    const std::string first(rest.substr(0, newline));
    const std::string second(newline == std::string_view::npos ? std::string_view{} : rest.substr(newline + 1));

    switch (data[0] % 9) {
        case 0: {
            auto text = read_file(state, first);
            must_answer(text, "read_file");
            if (text && is_outside_text(*text)) fuzz::broken("read a file outside the vault through " + first);
            break;
        }
        case 1: must_answer(write_file(state, first, "written by the fuzzer"), "write_file"); break;
        case 2: must_answer(create_file(state, first, "created by the fuzzer"), "create_file"); break;
        case 3: must_answer(delete_path(state, first), "delete_path"); break;
        case 4: must_answer(move_path(state, first, second), "move_path"); break;
        case 5: must_answer(file_stamps(state, {first, second}), "file_stamps"); break;
        case 6: {
            auto dir = VaultDir::open(scratch.root());
            if (!dir) fuzz::broken("the vault did not open: " + dir.error().message);
            auto located = dir->locate(first);
            must_answer(located, "locate");
            // A name may begin with ".." ("..-"): only a whole ".." component climbs out.
            if (located && (located->is_absolute() || (!located->empty() && *located->lexically_normal().begin() == ".."))) {
                fuzz::broken("located outside: " + located->string());
            }
            auto target = dir->target(first);
            must_answer(target, "target");
            break;
        }
        case 7: must_answer(abs_path(state, first), "abs_path"); break;
        default: {
            // A write through whatever the first path names, then a read back of it.
            must_answer(write_file(state, first, "round trip"), "write_file");
            auto text = read_file(state, first);
            if (text && is_outside_text(*text)) fuzz::broken("read a file outside the vault through " + first);
            break;
        }
    }
    if (const auto changes = scratch.outside_changes(); !changes.empty()) {
        fuzz::broken("changed outside the vault with command " + std::to_string(data[0] % 9) + " on \"" + first +
                     "\" / \"" + second + "\": " + changes);
    }
    return 0;
}
