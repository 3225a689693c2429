#pragma once

#include <cstddef>
#include <cstdint>

namespace kw {

// One relayed stream of a port (its standard output or error), as the relay has passed it on.
struct RelayedStream {
    // Unique among the streams relayed by one program.
    uint64_t id = 0;
    // The stream's current line is being dropped: it began when the output had no room.
    bool dropping = false;
    // The last byte passed on was not a line end.
    bool midLine = false;
};

// This program's own standard output or error as the relay writes to it: never waiting, whatever
// stands there (a terminal nobody reads, a stalled ssh link, a pipe), and dropping what the
// output can't take now at line ends only, so that a relayed line is never torn.
//
// A terminal, pipe or FIFO is written through a description of its own, opened again through
// /proc/self/fd (or, for another user's controlling terminal, /dev/tty) with O_NONBLOCK: setting
// O_NONBLOCK on the description we were given would change it for the shell and every other
// process sharing it, and a blocking write to a terminal can stop even after poll promised room.
// Where no description of our own can be had, a pipe is written PIPE_BUF bytes at a time once
// poll says it has room, which Linux takes whole; a terminal gets nothing. A socket is sent to
// with MSG_DONTWAIT; a regular file or a device is written as it is, as it never waits for a
// reader.
//
// A line whose start went out is finished: what the output could not take of it yet is held
// (at most kHeld bytes of it; a longer line loses its middle) and written when there is room,
// and the streams' lines that come meanwhile are dropped whole. Lines of two ports that write
// at the same time can still meet mid-line, as on any shared output.
//
// Only open() may allocate or wait: relay and flush call write, send and poll alone, so the
// drain process that a fork leaves runs them too.
class OwnOutput {
public:
    static constexpr size_t kHeld = 16384;

    OwnOutput() = default;
    ~OwnOutput();
    OwnOutput(const OwnOutput&) = delete;
    OwnOutput& operator=(const OwnOutput&) = delete;

    // Takes this program's descriptor 1 or 2 as the output; done once, before the first relay.
    void open(int standardDescriptor);
    // What poll or epoll watches for room while held() is true.
    int descriptor() const { return fd_; }
    // Holds the rest of a started line that waits for room.
    bool held() const { return heldSize_ > 0; }

    // Passes on what the stream wrote, as much as the output takes now.
    void relay(RelayedStream& stream, const char* data, size_t size);
    // Writes what is held, as much as the output takes now; true once nothing is held.
    bool flush();

private:
    enum class How {
        Unopened,
        Discarded,   // closed, or broken by a failed write: taken and dropped
        Whole,       // a regular file or a device
        NonBlocking, // a description of our own with O_NONBLOCK
        Socket,      // send with MSG_DONTWAIT
        Polled,      // another user's pipe, shared and blocking: poll, then PIPE_BUF bytes at most
    };

    // Writes from data what the output takes now; what a broken output refuses counts as taken.
    size_t writeSome(const char* data, size_t size);
    // Holds the rest of the stream's line from data; returns where that line ends in data.
    const char* hold(RelayedStream& stream, const char* data, const char* end);

    How how_ = How::Unopened;
    int fd_ = -1;
    bool ownDescription_ = false;
    uint64_t holder_ = 0;
    size_t heldSize_ = 0;
    char held_[kHeld];
};

} // namespace kw
