#include "wayland_globals.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <wayland-client.h>

namespace kw {
namespace {

using Clock = std::chrono::steady_clock;

struct Listing {
    const std::string& wanted;
    bool found = false;
    bool complete = false;
};

void globalAnnounced(void* data, wl_registry*, uint32_t, const char* interfaceName, uint32_t)
{
    auto* listing = static_cast<Listing*>(data);
    if (listing->wanted == interfaceName)
        listing->found = true;
}

void globalRemoved(void*, wl_registry*, uint32_t)
{}

constexpr wl_registry_listener kRegistryListener {globalAnnounced, globalRemoved};

// The compositor answers a sync once it has sent every event before it: the whole list of globals.
void syncDone(void* data, wl_callback*, uint32_t)
{
    static_cast<Listing*>(data)->complete = true;
}

constexpr wl_callback_listener kSyncListener {syncDone};

// Reads and dispatches the compositor's events until the global is found or the list is complete,
// with poll's deadline in place of wl_display_roundtrip's wait for ever: a compositor that hangs
// costs the window a moment, no more.
void readGlobals(wl_display* display, Listing& listing, Clock::time_point deadline)
{
    while (!listing.found && !listing.complete) {
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0)
                return;
        }
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            return;
        }
        int polled = 0;
        do {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd ready {wl_display_get_fd(display), POLLIN, 0};
            polled = ::poll(&ready, 1, static_cast<int>(std::clamp<long long>(left, 0, 60'000)));
        } while (polled < 0 && errno == EINTR);
        if (polled <= 0) {
            wl_display_cancel_read(display);
            return;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
            return;
    }
}

} // namespace

bool waylandCompositorOffers(const std::string& interfaceName, const std::string& display,
                             std::chrono::milliseconds wait)
{
    const auto deadline = Clock::now() + wait;
    wl_display* connection = wl_display_connect(display.empty() ? nullptr : display.c_str());
    if (connection == nullptr)
        return false;
    Listing listing {interfaceName};
    wl_registry* registry = wl_display_get_registry(connection);
    wl_registry_add_listener(registry, &kRegistryListener, &listing);
    wl_callback* sync = wl_display_sync(connection);
    wl_callback_add_listener(sync, &kSyncListener, &listing);
    readGlobals(connection, listing, deadline);
    wl_callback_destroy(sync);
    wl_registry_destroy(registry);
    wl_display_disconnect(connection);
    return listing.found;
}

} // namespace kw
