#pragma once
// Errors travel as values: every fallible vault operation answers either its
// result or one human-readable sentence, which is what the page finally shows.
#include <expected>
#include <string>

namespace quorvane {

template <class T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected<std::string>(std::move(message));
}

// The operating system's message for errno `code`, followed by its number,
// e.g. "No such file or directory (os error 2)".
std::string system_error_text(int code);

// system_error_text for the current errno.
std::string last_system_error();

}  // namespace quorvane
