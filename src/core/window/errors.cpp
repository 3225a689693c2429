#include "errors.h"

#include <cerrno>
#include <cstring>

namespace kw {

VbError errorFromErrno(int err, const std::string& path)
{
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

} // namespace kw
