#include "base/result.hpp"

#include <cerrno>
#include <cstring>

namespace quorvane {

std::string_view kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::NotFound: return "not-found";
        case ErrorKind::Exists: return "exists";
        case ErrorKind::Escapes: return "escapes";
        case ErrorKind::Permission: return "permission";
        case ErrorKind::NotRegular: return "not-regular";
        case ErrorKind::TooLarge: return "too-large";
        case ErrorKind::NoTrash: return "no-trash";
        case ErrorKind::ChangedOnDisk: return "changed-on-disk";
        case ErrorKind::NoMemory: return "no-memory";
        case ErrorKind::Other: return "other";
    }
    return "other";
}

ErrorKind kind_of_errno(int code) {
    switch (code) {
        case ENOENT:
        case ENOTDIR:
            return ErrorKind::NotFound;
        case EEXIST:
            return ErrorKind::Exists;
        case EACCES:
        case EPERM:
        case EROFS:
            return ErrorKind::Permission;
        // A folder where a file is expected; ENXIO is what opening a pipe
        // without a reader, a socket or a device without a driver answers.
        case EISDIR:
        case ENXIO:
            return ErrorKind::NotRegular;
        case EFBIG:
            return ErrorKind::TooLarge;
        // ELOOP stays other here: most often it is a loop of links, which
        // leads nowhere rather than outside; where it means a link refused by
        // O_NOFOLLOW the caller says so. ENOTEMPTY, likewise, means "already
        // there" only for a rename, and "not yet empty" for a removal.
        default:
            return ErrorKind::Other;
    }
}

std::string system_error_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

Error system_error(int code) { return system_error(code, kind_of_errno(code)); }

Error system_error(int code, ErrorKind kind) { return Error{kind, system_error_text(code), code}; }

std::string system_text_code(const Error& error) {
    if (error.system_code <= 0 || error.message != system_error_text(error.system_code)) return {};
    const char* name = ::strerrorname_np(error.system_code);
    return name ? name : "E" + std::to_string(error.system_code);
}

Error last_system_error() { return system_error(errno); }

}  // namespace quorvane
