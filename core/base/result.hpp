#pragma once
// Errors travel as values: every fallible operation answers either its result
// or an Error, which is one human-readable sentence (what the page finally
// shows) and a kind (what callers, the page included, decide on).
#include <expected>
#include <string>
#include <string_view>

namespace quorvane {

enum class ErrorKind {
    NotFound,    // nothing at the path, or a folder on the way is missing
    Exists,      // something is already where a new item would go
    Escapes,     // the path, or a link on it, would lead outside the vault
    Permission,  // the system refused access (rights, a read-only file system)
    NotRegular,  // a pipe, a device, a socket or a folder where a file is expected
    TooLarge,    // past a size the program or the system allows
    NoTrash,     // the item's drive has no trash to move it to
    ChangedOnDisk,  // the file is no longer what the caller last saw: nothing was written
    NoMemory,    // the process ran out of memory; the command did nothing it reports
    Other,
};

// The kind as the page reads it: "not-found", "exists", "escapes",
// "permission", "not-regular", "too-large", "no-trash", "changed-on-disk", "no-memory" or "other".
std::string_view kind_name(ErrorKind kind);

struct Error {
    ErrorKind kind = ErrorKind::Other;
    std::string message;
    // The errno the message is the system's text for; 0 for the program's own
    // sentences. The page puts its own words in place of the system's text.
    int system_code = 0;

    bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
    return std::unexpected<Error>(Error{kind, std::move(message)});
}

inline std::unexpected<Error> fail(std::string message) { return fail(ErrorKind::Other, std::move(message)); }

// Passes a failure on as it came, kind included.
inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

// The kind of a failure the system reported as errno `code`. The one place
// errno becomes a kind; a caller that knows more (a link refused by
// O_NOFOLLOW, say) names the kind itself.
ErrorKind kind_of_errno(int code);

// The operating system's message for errno `code`, followed by its number,
// e.g. "No such file or directory (os error 2)".
std::string system_error_text(int code);

// The failure errno `code` stands for: system_error_text and kind_of_errno.
Error system_error(int code);
// The same with a kind the caller knows better (a link refused by O_NOFOLLOW, say).
Error system_error(int code, ErrorKind kind);

// The errno's symbolic name ("ENOENT") when `error`'s message is still the
// system's own text for it, else empty: a message a caller reworded is its own.
std::string system_text_code(const Error& error);

// system_error for the current errno.
Error last_system_error();

}  // namespace quorvane
