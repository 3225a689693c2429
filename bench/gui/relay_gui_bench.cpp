// The relay of a port's output as fast as a port can write it: 16 MiB of lines through the
// platform's pipes to this program's standard output, taken by the window's event loop as the
// program takes them (PortWatch), until the port's end reaches the window.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include <QApplication>
#include <QDeadlineTimer>

#include <benchmark/benchmark.h>

#include "gui/gui_fixture.h"
#include "gui/port_watch.h"
#include "platform/posix_platform.h"

namespace kw::bench {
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

void BM_GuiRelayPortOutput(benchmark::State& state)
{
    // It ends with a failure, so that its end shows in the window as a message.
    const ProcessStart port {
        "/bin/sh",
        {"-c", "yes 'W_Init: Init WADfiles. adding /usr/share/games/doom/freedoom2.wad' | head -c " +
                   std::to_string(kBytes) + "; exit 3"},
        {}};
    {
        OwnOutputOn output(static_cast<Output>(state.range(0)));
        test::TempDir dir;
        test::ScriptedQtServices services;
        services.script.programDirectory = dir.path();
        // Gone before our output is given back: a drain it left would hold the pipe.
        PosixPlatform system;
        Form1 form(services, services.script);
        MainWindow window(form, services);
        PortWatch watch(system, window);
        for (auto _ : state) {
            services.script.messages.clear();
            system.Shell(port);
            const QDeadlineTimer deadline(60000);
            while (services.script.messages.empty() && !deadline.hasExpired())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            if (services.script.messages.empty())
                state.SkipWithError("the port's end never reached the window");
        }
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_GuiRelayPortOutput)->Arg(DevNull)->Arg(ReadPipe)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace kw::bench
