#include "output_relay.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace kw {

namespace {

// A description of our own of what the standard descriptor stands for, non-blocking, or -1.
// Through /proc/self/fd it is the same file; /dev/tty is the controlling terminal, which is
// another user's terminal under su: it serves only where that is the one given.
int ownDescription(int standardDescriptor, const struct stat& given)
{
    const auto opened = [](const char* path, const auto& standsForGiven) {
        const int own = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (own >= 0 && !standsForGiven(own)) {
            ::close(own);
            return -1;
        }
        return own;
    };
    const std::string link = "/proc/self/fd/" + std::to_string(standardDescriptor);
    const int own = opened(link.c_str(), [&given](int fd) {
        struct stat status {};
        return ::fstat(fd, &status) == 0 && status.st_dev == given.st_dev && status.st_ino == given.st_ino &&
               status.st_rdev == given.st_rdev;
    });
    if (own >= 0 || !::isatty(standardDescriptor))
        return own;
    return opened("/dev/tty", [&given](int fd) {
        unsigned int terminal = 0;
        return ::ioctl(fd, TIOCGDEV, &terminal) == 0 && major(terminal) == major(given.st_rdev) &&
               minor(terminal) == minor(given.st_rdev);
    });
}

} // namespace

OwnOutput::~OwnOutput()
{
    if (ownDescription_)
        ::close(fd_);
}

void OwnOutput::open(int standardDescriptor)
{
    if (how_ != How::Unopened)
        return;
    struct stat given {};
    if (::fstat(standardDescriptor, &given) != 0) {
        how_ = How::Discarded;
        return;
    }
    fd_ = standardDescriptor;
    if (S_ISREG(given.st_mode) || S_ISBLK(given.st_mode) || (S_ISCHR(given.st_mode) && !::isatty(standardDescriptor))) {
        how_ = How::Whole;
        return;
    }
    if (S_ISSOCK(given.st_mode)) {
        how_ = How::Socket;
        return;
    }
    if (const int own = ownDescription(standardDescriptor, given); own >= 0) {
        fd_ = own;
        ownDescription_ = true;
        how_ = How::NonBlocking;
        return;
    }
    // A write can wait on a terminal whatever poll said, so nothing is relayed to one that is not
    // ours to open; another user's pipe that polls writable takes PIPE_BUF bytes whole.
    how_ = S_ISFIFO(given.st_mode) ? How::Polled : How::Discarded;
}

size_t OwnOutput::writeSome(const char* data, size_t size)
{
    size_t taken = 0;
    while (taken < size) {
        ssize_t written = 0;
        switch (how_) {
        case How::Unopened:
        case How::Discarded:
            return size;
        case How::Polled: {
            pollfd room {fd_, POLLOUT, 0};
            const int polled = ::poll(&room, 1, 0);
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled != 1)
                return taken;
            // POLLERR or POLLHUP alone: the write below fails and says so.
            written = ::write(fd_, data + taken, std::min<size_t>(size - taken, PIPE_BUF));
            break;
        }
        case How::Socket:
            written = ::send(fd_, data + taken, size - taken, MSG_DONTWAIT | MSG_NOSIGNAL);
            break;
        case How::Whole:
        case How::NonBlocking:
            written = ::write(fd_, data + taken, size - taken);
            break;
        }
        if (written > 0) {
            taken += static_cast<size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return taken;
        } else {
            // Its reader gone, the disk full, the terminal hung up: nothing written here is seen.
            how_ = How::Discarded;
            heldSize_ = 0;
            return size;
        }
    }
    return taken;
}

const char* OwnOutput::hold(RelayedStream& stream, const char* data, const char* end)
{
    holder_ = stream.id;
    const auto* newline = static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(end - data)));
    const char* const stop = newline ? newline : end;
    // One byte stays free for the line end.
    const size_t kept = std::min(static_cast<size_t>(stop - data), kHeld - 1 - heldSize_);
    std::memcpy(held_ + heldSize_, data, kept);
    heldSize_ += kept;
    if (!newline)
        return end;
    held_[heldSize_++] = '\n';
    stream.midLine = false;
    return newline + 1;
}

bool OwnOutput::flush()
{
    if (heldSize_ == 0)
        return true;
    const size_t taken = writeSome(held_, heldSize_);
    if (heldSize_ == 0)
        return true;
    std::memmove(held_, held_ + taken, heldSize_ - taken);
    heldSize_ -= taken;
    return heldSize_ == 0;
}

void OwnOutput::relay(RelayedStream& stream, const char* data, size_t size)
{
    const char* const end = data + size;
    flush();
    while (data < end) {
        if (stream.dropping) {
            const auto* newline = static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(end - data)));
            if (!newline)
                return;
            data = newline + 1;
            stream.dropping = false;
            stream.midLine = false;
            continue;
        }
        if (heldSize_ > 0) {
            if (holder_ == stream.id && stream.midLine) {
                // The rest of the line that waits: it goes with what is held.
                data = hold(stream, data, end);
                flush();
            } else {
                // A line that begins while another waits for room is dropped whole.
                stream.dropping = true;
            }
            continue;
        }
        const size_t taken = writeSome(data, static_cast<size_t>(end - data));
        if (taken > 0)
            stream.midLine = data[taken - 1] != '\n';
        data += taken;
        if (data == end)
            return;
        if (stream.midLine)
            data = hold(stream, data, end);
        else
            stream.dropping = true;
    }
}

} // namespace kw
