#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kw {

// How many of a port's last lines its relay keeps, and the most it keeps of one line.
inline constexpr size_t kRelayLinesKept = 200;
inline constexpr size_t kRelayLineKept = 4096;

// What the relay of one started port is given; the program's copies are closed once it runs.
struct RelayDescriptors {
    // The read ends of the port's standard output and standard error.
    int pipes[2] = {-1, -1};
    // The port's pidfd: readable once the port has ended.
    int portEnded = -1;
    // Where the relay reports the port's last lines at its end.
    int report = -1;
};

// Starts the relay of one port: a process of its own (our child, in a session of its own, so
// that it outlives this program) that copies the port's standard output and error on to this
// program's descriptors 1 and 2 with ordinary writes, byte for byte, keeps the last lines of both
// in the order it read them whole, and once the port has ended sends them through the report
// descriptor; it ends, and its report closes, once the port has ended and its pipes have closed.
// An output that doesn't read stalls the relay, and through its pipes the port, as it would stall
// a port started from that shell; one that fails is passed over, and the port's pipes are still
// read. Returns the relay's process id, or -1 with errno set.
//
// The relay is forked from this program and runs no exec: until it ends it calls only what is
// safe after fork in a threaded program (poll, read, write, close, fcntl, sigaction), and keeps
// its lines in storage of its own that this program never touches.
long startRelay(const RelayDescriptors& descriptors);

// The lines of a relay's report, oldest first, without their line ends, once all of them are in.
std::optional<std::vector<std::string>> reportedLines(const std::string& report);

} // namespace kw
