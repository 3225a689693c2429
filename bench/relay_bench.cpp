// The relay of a port's output as fast as a port can write it: 16 MiB of lines through the
// platform's pipes to this program's standard output, taken as the window's event loop takes them.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "platform/posix_platform.h"

namespace kw {
namespace {

constexpr long kBytes = 16L << 20;

enum Output { DevNull = 0, ReadPipe = 1 };

// Our standard output and error on /dev/null, or on a pipe that a thread reads as fast as it can,
// for as long as it lives.
class OwnOutputOn {
public:
    explicit OwnOutputOn(Output output)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        saved_[0] = ::dup(STDOUT_FILENO);
        saved_[1] = ::dup(STDERR_FILENO);
        int target = -1;
        if (output == ReadPipe) {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) == 0) {
                target = ends[1];
                reader_ = std::thread([fd = ends[0]] {
                    char buffer[65536];
                    while (::read(fd, buffer, sizeof buffer) > 0) {
                    }
                    ::close(fd);
                });
            }
        } else {
            target = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        }
        ::dup2(target, STDOUT_FILENO);
        ::dup2(target, STDERR_FILENO);
        ::close(target);
    }
    ~OwnOutputOn()
    {
        ::dup2(saved_[0], STDOUT_FILENO);
        ::dup2(saved_[1], STDERR_FILENO);
        ::close(saved_[0]);
        ::close(saved_[1]);
        if (reader_.joinable())
            reader_.join();
    }
    OwnOutputOn(const OwnOutputOn&) = delete;
    OwnOutputOn& operator=(const OwnOutputOn&) = delete;

private:
    int saved_[2] = {-1, -1};
    std::thread reader_;
};

void BM_RelayPortOutput(benchmark::State& state)
{
    const ProcessStart port {
        "/bin/sh",
        {"-c", "yes 'W_Init: Init WADfiles. adding /usr/share/games/doom/freedoom2.wad' | head -c " + std::to_string(kBytes)},
        {}};
    {
        OwnOutputOn output(static_cast<Output>(state.range(0)));
        // Gone before our output is given back: a drain it left would hold the pipe.
        PosixPlatform system;
        for (auto _ : state) {
            const long id = system.Shell(port);
            bool ended = false;
            while (!ended) {
                struct pollfd ready {system.eventDescriptor(), POLLIN, 0};
                ::poll(&ready, 1, 100);
                for (const PortEnding& ending : system.takeEndings())
                    ended = ended || ending.processId == id;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_RelayPortOutput)->Arg(DevNull)->Arg(ReadPipe)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace kw
