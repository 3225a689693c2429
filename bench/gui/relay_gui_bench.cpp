// A port's output on its way: 16 MiB of lines that the port's relay copies on to this program's
// standard output as fast as a port can write them, until the port's end and last lines reach the
// window through the relay's one descriptor (PortWatch, as the program watches it); and what Play
// waits for to start a port, with the heap of a small or of a large program behind the start.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>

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
        // Once the last relay has gone, which held the pipe too.
        if (reader_.joinable())
            reader_.join();
    }
    OwnOutputOn(const OwnOutputOn&) = delete;
    OwnOutputOn& operator=(const OwnOutputOn&) = delete;

private:
    int saved_[2] = {-1, -1};
    std::thread reader_;
};

// The window with its ports watched as the program watches them.
struct WatchedWindow {
    WatchedWindow()
    {
        services.script.programDirectory = dir.path();
        form = std::make_unique<Form1>(services, services.script);
        window = std::make_unique<MainWindow>(*form, services);
        watch = std::make_unique<PortWatch>(system, *window);
    }

    // Starts the port, then lets the window's loop run until the message of its end is up; the
    // time Shell took, or a negative one when the end never came.
    std::chrono::duration<double> play(const ProcessStart& port)
    {
        services.script.messages.clear();
        const auto before = std::chrono::steady_clock::now();
        system.Shell(port);
        const std::chrono::duration<double> started = std::chrono::steady_clock::now() - before;
        // The loop sleeps until something comes, as the program's does; the timer only bounds the wait.
        const QDeadlineTimer deadline(60000);
        QTimer wakeUp;
        wakeUp.start(100);
        while (services.script.messages.empty() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return services.script.messages.empty() ? -started : started;
    }

    test::TempDir dir;
    test::ScriptedQtServices services;
    PosixPlatform system;
    std::unique_ptr<Form1> form;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<PortWatch> watch;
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
        WatchedWindow watched;
        for (auto _ : state) {
            if (watched.play(port).count() < 0)
                state.SkipWithError("the port's end never reached the window");
        }
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_GuiRelayPortOutput)->Arg(DevNull)->Arg(ReadPipe)->Unit(benchmark::kMillisecond)->UseRealTime();

// Play's start of a port that writes a line and fails at once: the window's thread waits for Shell
// alone; the rest, up to the message, is the port's and its relay's. The argument is the MiB of
// heap the program holds, which a start by fork copies the page tables of.
void BM_GuiPortStart(benchmark::State& state)
{
    const auto heapSize = static_cast<size_t>(state.range(0)) << 20;
    const std::unique_ptr<char[]> heap(new char[heapSize + 1]);
    std::memset(heap.get(), 1, heapSize + 1);
    const ProcessStart port {"/bin/sh", {"-c", "echo 'R_Init: no such texture' >&2; exit 3"}, {}};
    OwnOutputOn output(DevNull);
    WatchedWindow watched;
    for (auto _ : state) {
        const std::chrono::duration<double> started = watched.play(port);
        if (started.count() < 0)
            state.SkipWithError("the port's end never reached the window");
        state.SetIterationTime(started.count());
    }
    benchmark::DoNotOptimize(heap.get());
}
BENCHMARK(BM_GuiPortStart)->Arg(0)->Arg(16)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
} // namespace kw::bench
