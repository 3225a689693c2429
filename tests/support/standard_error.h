#pragma once

#include <chrono>
#include <string>

namespace kw::test {

// Our descriptor 2 put on another output for as long as the value lives; reader is the far end
// of a terminal, pipe or socket, non-blocking, that nobody reads until a test does.
class OnStandardError {
public:
    enum class Output { Terminal, Pipe, Socket };

    explicit OnStandardError(Output output);
    // A regular file (made empty) or a device.
    explicit OnStandardError(const std::string& path);
    ~OnStandardError();
    OnStandardError(const OnStandardError&) = delete;
    OnStandardError& operator=(const OnStandardError&) = delete;

    // Everything the far end has been given so far; a terminal's CR LF as a line end. A terminal
    // passes what was written on a moment later: read until it has been quiet that long.
    std::string readAll(std::chrono::milliseconds quiet = std::chrono::milliseconds(500)) const;
    // Writes through a description of its own until the output takes nothing more.
    void fill() const;

    int ours = -1;
    int reader = -1;

private:
    int saved_ = -1;
};

} // namespace kw::test
