#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "base/errors.h"

namespace kw::test {
namespace {

// Catches an errno with no number of its own taken for another failure ("permission denied"), its
// reason losing the errno that tells it apart, or a failure of the system that the save points
// and the readers no longer pass over as one.
TEST(ErrorFromErrno, KeepsTheErrnoAndCountsEveryOneAsTheSystems)
{
    struct Case {
        int err;
        int number;
    };
    const Case cases[] = {
        {ENOENT, errFileNotFound},
        {ENOTDIR, errPathNotFound},
        {E2BIG, errArgumentsTooLong},
        {ENOSPC, errDiskFull},
        {EDQUOT, errDiskFull},
        {EACCES, errPermissionDenied},
        {EPERM, errPermissionDenied},
        {EIO, errOtherSystemFailure},
        {ELOOP, errOtherSystemFailure},
        {EROFS, errOtherSystemFailure},
        {ETXTBSY, errOtherSystemFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::strerror(c.err));
        const VbError error = errorFromErrno(c.err, "/games/doom.cfg");
        EXPECT_EQ(error.number(), c.number);
        EXPECT_EQ(error.systemError(), c.err);
        EXPECT_EQ(error.path(), "/games/doom.cfg");
        const std::string errnoNamed =
            c.number == errOtherSystemFailure ? " (system error " + std::to_string(c.err) + ")" : "";
        EXPECT_EQ(error.reason(), std::strerror(c.err) + errnoNamed);
        EXPECT_TRUE(isSystemFailure(error));
        EXPECT_TRUE(isWriteFailure(error));
        EXPECT_TRUE(isReadFailure(error));
    }
}

} // namespace
} // namespace kw::test
