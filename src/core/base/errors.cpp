/*
 * Turns errno values into VbErrors and sorts errors into the kinds that handlers pass over. Write
 * and read failures each widen the system failures, whose list holds exactly the numbers
 * errorFromErrno can give. A number added to the switch must therefore join isSystemFailure too,
 * or failureOf rethrows it instead of returning it.
 */
#include "errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kw {

VbError errorFromErrno(int err, const std::string& path)
{
    // Stays for an errno that no case names: EIO, 5 on Linux, gives a reason ending in "(system
    // error 5)".
    int number = errOtherSystemFailure;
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
    case EACCES:
    case EPERM:
        number = errPermissionDenied;
        break;
    default:
        break;
    }
    // Copied at once, since a later strerror call may overwrite the text it points to.
    std::string reason = std::strerror(err);
    // Told apart by nothing else, it is named by its number as well as by the system's words.
    if (number == errOtherSystemFailure)
        reason += " (system error " + std::to_string(err) + ")";
    return VbError(number, std::move(reason), path, FileLeft::Unchanged, err);
}

bool isOneOf(const VbError& error, std::initializer_list<int> numbers)
{
    return std::find(numbers.begin(), numbers.end(), error.number()) != numbers.end();
}

bool isCancel(const VbError& error)
{
    return error.number() == errCancel;
}

bool isSystemFailure(const VbError& error)
{
    return isOneOf(error, {errFileNotFound, errPathNotFound, errArgumentsTooLong, errDiskFull, errPermissionDenied,
                           errOtherSystemFailure});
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
