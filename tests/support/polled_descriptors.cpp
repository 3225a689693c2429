#include "polled_descriptors.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace kw::test {

void PolledDescriptors::watch(int fd, std::function<void()> whenReadable)
{
    unwatch(fd);
    watched_.push_back({fd, std::move(whenReadable), ++lastSerial_});
}

void PolledDescriptors::unwatch(int fd)
{
    std::erase_if(watched_, [fd](const Watched& w) { return w.fd == fd; });
}

void PolledDescriptors::runReady(std::chrono::milliseconds wait)
{
    std::vector<pollfd> polled;
    std::vector<uint64_t> serials;
    for (const Watched& w : watched_) {
        polled.push_back({w.fd, POLLIN, 0});
        serials.push_back(w.serial);
    }
    if (::poll(polled.data(), polled.size(), static_cast<int>(wait.count())) <= 0)
        return;
    for (size_t i = 0; i < polled.size(); ++i) {
        if (polled[i].revents == 0)
            continue;
        // What an earlier call unwatched runs no more; a copy runs, as the call may unwatch itself.
        const auto it = std::find_if(watched_.begin(), watched_.end(),
                                     [serial = serials[i]](const Watched& w) { return w.serial == serial; });
        if (it != watched_.end()) {
            const std::function<void()> whenReadable = it->whenReadable;
            whenReadable();
        }
    }
}

} // namespace kw::test
