#include <gtest/gtest.h>

#include <cerrno>

#include "base/result.hpp"

namespace quorvane {
namespace {

TEST(Error, EachKindHasTheNameThePageReads) {
    const std::pair<ErrorKind, const char*> names[] = {
        {ErrorKind::NotFound, "not-found"},     {ErrorKind::Exists, "exists"},
        {ErrorKind::Escapes, "escapes"},        {ErrorKind::Permission, "permission"},
        {ErrorKind::NotRegular, "not-regular"}, {ErrorKind::TooLarge, "too-large"},
        {ErrorKind::NoTrash, "no-trash"},       {ErrorKind::Other, "other"},
    };
    for (const auto& [kind, name] : names) EXPECT_EQ(kind_name(kind), name);
}

TEST(Error, TheSystemsFailuresGetTheirKindAndKeepTheSystemsText) {
    const std::pair<int, ErrorKind> cases[] = {
        {ENOENT, ErrorKind::NotFound},   {ENOTDIR, ErrorKind::NotFound},   {EEXIST, ErrorKind::Exists},
        {EACCES, ErrorKind::Permission}, {EPERM, ErrorKind::Permission},   {EROFS, ErrorKind::Permission},
        {EISDIR, ErrorKind::NotRegular}, {ENXIO, ErrorKind::NotRegular},   {EFBIG, ErrorKind::TooLarge},
        // A loop of links, a folder not yet empty, a full disk: no kind of their own.
        {ELOOP, ErrorKind::Other},       {ENOTEMPTY, ErrorKind::Other},    {ENOSPC, ErrorKind::Other},
        {EINVAL, ErrorKind::Other},
    };
    for (const auto& [code, kind] : cases) {
        const Error error = system_error(code);
        EXPECT_EQ(error.kind, kind) << code;
        EXPECT_EQ(error.message, system_error_text(code));
    }
    EXPECT_EQ(system_error(ENOENT).message, "No such file or directory (os error 2)");
    errno = EACCES;
    EXPECT_EQ(last_system_error(), (Error{ErrorKind::Permission, "Permission denied (os error 13)", EACCES}));
}

// The page puts its own words in place of the system's text, so the mark must
// follow the text: a caller that rewords the message makes it its own.
TEST(Error, OnlyAMessageThatIsStillTheSystemsTextIsMarkedAsSuch) {
    EXPECT_EQ(system_text_code(system_error(ENOENT)), "ENOENT");
    EXPECT_EQ(system_text_code(system_error(ENOSPC)), "ENOSPC");
    EXPECT_EQ(system_text_code(system_error(ELOOP, ErrorKind::Escapes)), "ELOOP");
    Error reworded = system_error(ENOENT);
    reworded.message = "The history folder could not be made: " + reworded.message;
    EXPECT_EQ(system_text_code(reworded), "");
    EXPECT_EQ(system_text_code(Error{ErrorKind::NotFound, "Path not found"}), "");
    // A number the C library has no name for still travels.
    EXPECT_EQ(system_text_code(Error{ErrorKind::Other, system_error_text(4000), 4000}), "E4000");
}

TEST(Error, FailWithoutAKindIsOtherAndAPassedOnErrorKeepsItsKind) {
    const Result<int> plain = fail("something went wrong");
    EXPECT_EQ(plain.error(), (Error{ErrorKind::Other, "something went wrong"}));
    const Result<int> kinded = fail(ErrorKind::TooLarge, "too big");
    const Status passed_on = fail(kinded.error());
    EXPECT_EQ(passed_on.error(), (Error{ErrorKind::TooLarge, "too big"}));
}

}  // namespace
}  // namespace quorvane
