#include "standard_descriptors.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace kw {

unsigned openClosedStandardDescriptors()
{
    unsigned closed = 0;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        closed |= 1u << fd;
        // Inherited by the ports too, as the descriptor it stands for would be.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    return closed;
}

} // namespace kw
