#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/posix_platform.h"

namespace kw::test {

// The window's event loop for the platform's own tests: the descriptors the platform names are
// polled, and what it names for each runs once that one is ready.
class PolledDescriptors : public DescriptorWatch {
public:
    void watch(int fd, std::function<void()> whenReadable) override;
    void unwatch(int fd) override;
    void endingsWaiting() override {}

    // Waits at most that long for a watched descriptor to be readable, then runs what each readable one names.
    void runReady(std::chrono::milliseconds wait);
    size_t watched() const { return watched_.size(); }

private:
    struct Watched {
        int fd;
        std::function<void()> whenReadable;
        uint64_t serial;
    };
    std::vector<Watched> watched_;
    uint64_t lastSerial_ = 0;
};

} // namespace kw::test
