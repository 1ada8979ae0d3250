#pragma once
// Reading and changing the vault's files. Every path is vault-relative and
// reaches the disk only through the vault's folder descriptor (VaultDir), so
// nothing outside the vault is read or changed, links included.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "vault/tree_copy.hpp"
#include "vault/vault_state.hpp"

namespace quorvane {

namespace fs = std::filesystem;

inline constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";
inline constexpr const char* kMoveArgsRequired = "from and to are required";
inline constexpr const char* kSourceNotFound = "Source not found";
inline constexpr const char* kDestinationExists = "A file or folder already exists at the destination";
inline constexpr const char* kMoveIntoItself = "Cannot move a folder into itself";
inline constexpr const char* kPathNotFound = "Path not found";
inline constexpr const char* kNoFileManager =
    "No file manager could be reached to show it: the desktop's file manager service did not answer and xdg-open could not be started";
inline constexpr const char* kNoFolderApp =
    "No file manager could show it: this desktop has no app set up to open folders.";
inline constexpr const char* kFoldersOpenInQuorvane =
    "No file manager could show it: this desktop opens folders with Quorvane itself. Choose a file manager as the app for folders in the system settings.";
inline constexpr const char* kRootNotDeletable = "The vault folder itself cannot be deleted";
inline constexpr const char* kRootNotMovable = "The vault folder itself cannot be moved";
inline constexpr const char* kAlreadyExists = "A file or folder already exists at that path";
inline constexpr const char* kNotRegularFile =
    "Not a regular file (a pipe, a device or a socket): only plain files can be opened or saved";
// Larger texts are refused: the editor could not hold them and the page would stall reading them.
inline constexpr std::size_t kMaxTextBytes = 50u * 1024 * 1024;
inline constexpr const char* kFileTooLarge = "The file is larger than 50 MB, too large to open as text";

// How a write treats a path where no file is.
enum class WriteMode {
    ReplaceOrCreate,  // a missing file is created (its folders too)
    // Only an existing file is replaced; a missing one (moved or deleted by
    // another program) fails with kind not-found and nothing is created.
    ReplaceOnly,
};

// "“{name}” is no longer on disk: another program moved or deleted it."
std::string no_longer_on_disk(std::string_view path);

// "“{name}” changed on disk since it was last read: nothing was written.", kind changed-on-disk.
Error changed_on_disk(std::string_view path);

struct WriteResult {
    bool created = false;  // nothing existed at the path before this write
    std::string stamp;     // the written file's stamp, as stat_files gives it ("" when unknown)
    // The folders the write made for the file, outermost first (create_file only).
    std::vector<std::string> made_folders = {};
};

struct WriteOptions {
    WriteMode mode = WriteMode::ReplaceOrCreate;
    // The stamp of the file as the caller last read or wrote it: a file whose
    // inode, size or modification time differs right before it is replaced
    // is left as it is, and the write fails with kind changed-on-disk.
    std::optional<std::string> expect_stamp;
    // Called once before a write in place changes its first byte, to make
    // the old text safe elsewhere (the local history's spool synced).
    std::function<void()> before_in_place;
    std::string_view path;  // set by write_file: the path its words name
};

Result<std::string> read_file(const VaultState& state, std::string_view path);

// The text with the stamp of the file it was read from (as it was opened),
// for a later write to check that the file is still that one.
struct StampedText {
    std::string text;
    std::string stamp;
};
Result<StampedText> read_file_stamped(const VaultState& state, std::string_view path);
// read_file's reading, from an already open vault folder (a scan opens it once for all its files).
// `status`, when given, receives the file's status as it was opened.
class VaultDir;
Status read_text_into(const VaultDir& dir, std::string_view path, std::string& text, struct stat* status = nullptr);

// Replaces the file's text atomically (a new file beside it, renamed over it),
// so a write that fails at any point leaves the previous text in place. A file
// the user may not write is refused; a file with other hard links, or in a
// folder where no file can be made, is written in place instead, never torn:
// the old text is put back when the new one cannot be written whole. With
// ReplaceOnly the file must be there at the moment it is replaced: the new
// text is swapped with it in one step (RENAME_EXCHANGE), so a file removed
// just before is never made again.
Result<WriteResult> write_file(const VaultState& state, std::string_view path, std::string_view content,
                               WriteMode mode = WriteMode::ReplaceOrCreate);
Result<WriteResult> write_file(const VaultState& state, std::string_view path, std::string_view content,
                               WriteOptions options);

// One note's new text, for replace_texts.
struct NoteReplacement {
    std::string_view path;
    std::string_view text;
    // The stamp of the file as the caller read it ("" for no check): a note
    // whose stamp moved since holds another program's newer text and is left
    // as it is.
    std::string_view expect_stamp = {};
};

// Replaces many notes' texts at a cost close to one write each: every new
// text goes into a temporary file beside its note, a run of them is synced
// together (in parallel, so the file system commits them at once), then each
// is renamed over its note in list order and the folders synced once each.
// A note write_file would write in place (other hard links, a folder we may
// not write) or that is not a plain file is written by write_file itself, in
// its turn. `before_place(i)` sees note i just before its new text takes its
// place. Answers each note's new stamp ("" when unknown); on failure
// `placed` tells how many notes, from the first, were dealt with. The notes
// left as they were because their stamp moved go into `changed_meanwhile`
// (by position, in order), with "" for their stamp.
Result<std::vector<std::string>> replace_texts(const VaultState& state, const std::vector<NoteReplacement>& notes,
                                               const std::function<void(std::size_t)>& before_place,
                                               std::size_t& placed,
                                               std::vector<std::size_t>* changed_meanwhile = nullptr);

// Creates a new file with `content` only when nothing at all is at the path
// (not even an unreadable file or a dangling link); otherwise fails with
// "A file or folder already exists at that path" and touches nothing. The
// file appears whole: a reader never sees it half written.
Result<WriteResult> create_file(const VaultState& state, std::string_view path, std::string_view content);

Status delete_path(const VaultState& state, std::string_view path);

// Answers the destination as the page sent it, cleaned of leading slashes
// and backslashes.
// A folder going to another file system is copied and removed by
// descriptor (vault/tree_copy.hpp); `steps` follow that copy's progress.
Result<std::string> move_path(const VaultState& state, std::string_view from, std::string_view to,
                              const TreeMoveSteps& steps = {});


}  // namespace quorvane
