#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <wayland-server.h>

#include <gtest/gtest.h>

#include "platform/wayland_globals.h"
#include "support/fixture.h"

namespace kw::test {
namespace {

using namespace std::chrono_literals;

// A Unix socket listening at the path, which no one accepts on unless a compositor takes it.
int listeningSocket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A compositor on a thread of its own, offering globals of the given names and nothing else.
class FakeCompositor {
public:
    FakeCompositor(const std::string& path, const std::vector<const char*>& globals) : display_(wl_display_create())
    {
        for (const char* name : globals) {
            interfaces_.push_back(wl_interface {name, 1, 0, nullptr, 0, nullptr});
        }
        for (const wl_interface& interface : interfaces_)
            wl_global_create(display_, &interface, 1, nullptr, [](wl_client*, void*, uint32_t, uint32_t) {});
        listening_ = wl_display_add_socket_fd(display_, listeningSocket(path)) == 0;
        serving_ = std::thread([this] {
            while (!stop_) {
                wl_event_loop_dispatch(wl_display_get_event_loop(display_), 20);
                wl_display_flush_clients(display_);
            }
        });
    }
    ~FakeCompositor()
    {
        stop_ = true;
        serving_.join();
        // A client whose hang-up the loop has not read yet is freed only by this.
        wl_display_destroy_clients(display_);
        wl_display_destroy(display_);
    }
    FakeCompositor(const FakeCompositor&) = delete;
    FakeCompositor& operator=(const FakeCompositor&) = delete;

    bool listening() const { return listening_; }

private:
    wl_display* display_;
    std::vector<wl_interface> interfaces_;
    bool listening_ = false;
    std::atomic<bool> stop_ {false};
    std::thread serving_;
};

} // namespace

// Catches a window that takes a compositor without window activation for one with it (the later
// start would then be told its window came up), misses the global among the others, or waits for
// ever on a compositor that never answers.
TEST(WaylandGlobals, TheCompositorsOwnListSaysWhetherItActivatesWindows)
{
    struct Case {
        const char* name;
        std::vector<const char*> globals; // no compositor at all when empty
        bool offered;
    };
    const Case cases[] = {
        {"window activation among the others", {"wl_compositor", "xdg_wm_base", "xdg_activation_v1", "wl_shm"}, true},
        {"no window activation", {"wl_compositor", "xdg_wm_base", "wl_seat"}, false},
        {"only a name that begins alike", {"xdg_activation_v1_extra", "xdg_activation"}, false},
        {"no compositor at the socket", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir runtime;
        const std::string socket = runtime.file("wayland-test");
        std::unique_ptr<FakeCompositor> compositor;
        if (!c.globals.empty()) {
            compositor = std::make_unique<FakeCompositor>(socket, c.globals);
            ASSERT_TRUE(compositor->listening());
        }
        EXPECT_EQ(waylandCompositorOffers("xdg_activation_v1", socket, 5s), c.offered);
    }
}

// Catches a wait for ever on a socket where nobody speaks Wayland (a compositor that hangs): the
// answer is no, once the wait is over.
TEST(WaylandGlobals, ACompositorThatNeverAnswersIsNoCompositor)
{
    TempDir runtime;
    const std::string socket = runtime.file("wayland-hung");
    const int fd = listeningSocket(socket);
    ASSERT_GE(fd, 0);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(waylandCompositorOffers("xdg_activation_v1", socket, 200ms));
    // Ends, not within a figure: only a wait without end fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 30s);
    ::close(fd);
}

} // namespace kw::test
