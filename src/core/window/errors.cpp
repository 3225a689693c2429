/*
 * Turns errno values into numbered VbErrors and sorts caught errors into the groups that handlers
 * pass over. The write and read groups both build on isSystemFailure, so a number added there
 * widens all three.
 */
#include "errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kw {

VbError errorFromErrno(int err, const std::string& path)
{
    // The fallback: EACCES, EIO and whatever else the switch doesn't list become 70, and then just
    // the strerror text tells them apart.
    int number = errPermissionDenied;
    switch (err) {
    case ENOENT:
        number = errFileNotFound;
        break;
    case ENOTDIR:
        number = errPathNotFound;
        break;
    case E2BIG:
        number = errArgumentsTooLong;
        break;
    case ENOSPC:
    case EDQUOT:
        number = errDiskFull;
        break;
    default:
        break;
    }
    return VbError(number, std::strerror(err), path);
}

bool isOneOf(const VbError& error, std::initializer_list<int> numbers)
{
    return std::find(numbers.begin(), numbers.end(), error.number()) != numbers.end();
}

bool isSystemFailure(const VbError& error)
{
    return isOneOf(error, {errFileNotFound, errPathNotFound, errArgumentsTooLong, errDiskFull, errPermissionDenied});
}

bool isWriteFailure(const VbError& error)
{
    return isSystemFailure(error) || error.number() == errNotAProjectFile;
}

bool isReadFailure(const VbError& error)
{
    return isSystemFailure(error) || isOneOf(error, {errInvalidFormat, errTooManyEntries});
}

} // namespace kw
