#pragma once

#include <string_view>

namespace kw {

// Writes a line of this program's own (an abandoned message, a note, a Qt warning) to its
// standard output or error, descriptor 1 or 2, without ever waiting for whatever stands there:
// a terminal nobody reads or stopped with Ctrl+S, a stalled ssh link, a full pipe. A line the
// output can't take now is dropped, so that a stalled output costs lines, never the window, a
// signal or a save. A line end is added where the text has none; the text, several lines
// included, goes out as one.
//
// A terminal, pipe or FIFO is written through a description of its own, opened again through
// /proc/self/fd with O_NONBLOCK (setting O_NONBLOCK on the description we were given would change
// it for the shell); one that can't be opened so, as another user's, gets nothing. A socket is
// sent to with MSG_DONTWAIT; a regular file or a device is written as it is, as it never waits
// for a reader. A pipe whose reader has gone fails the write without raising SIGPIPE.
//
// A line is never torn: where the output took only its start (a terminal's buffer can), the rest
// is kept and finished before any later line starts, and a later line that comes while it can't
// be finished is dropped. Safe to call from any thread.
//
// Returns whether the line went out whole now.
bool writeOwnLine(int standardDescriptor, std::string_view text);

} // namespace kw
