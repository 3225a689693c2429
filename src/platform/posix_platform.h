#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output_relay.h"
#include "window/services.h"

namespace kw {

// Where a started port writes.
enum class PortOutput {
    Relayed,   // into pipes that this program reads, relays to its own output and keeps the end of
    Inherited, // to this program's own standard output and error, unwatched
};

// The event loop that watches the relayed ports' descriptors (the window's, in the program): the
// platform names each descriptor to watch and what to call once it is ready, and does that work
// without ever waiting.
class DescriptorWatch {
public:
    enum class Ready { ToRead, ToWrite };
    // From now on calls whenReady, on the loop's thread, whenever the descriptor is ready.
    virtual void watch(int fd, Ready ready, std::function<void()> whenReady) = 0;
    // No more calls for the descriptor, which is about to be closed.
    virtual void unwatch(int fd) = 0;
    // A port's end has been found: the loop calls takeEndings soon (not from inside this call).
    virtual void endingsWaiting() = 0;

protected:
    ~DescriptorWatch() = default;
};

// The system as POSIX gives it: the program directory, the working directory, the clock and the ports' processes.
class PosixPlatform : public System {
public:
    explicit PosixPlatform(PortOutput output = PortOutput::Relayed);
    ~PosixPlatform() override;
    PosixPlatform(const PosixPlatform&) = delete;
    PosixPlatform& operator=(const PosixPlatform&) = delete;

    long Shell(const ProcessStart& start) override;
    bool IsRunning(long processId) override;
    std::string ProgramFile(const std::string& program, const std::string& workingDirectory) override;
    std::string ReadFileStart(const std::string& path, size_t maxBytes) override;
    std::string ProgramDirectory() override;
    std::string ExecutablePath() override;
    std::string WorkingDirectory() override;
    std::string Now() override;
    // In posix_folders.cpp.
    std::optional<std::string> EnvironmentVariable(const std::string& name) override;
    FolderLook LookInFolder(const std::string& folder, const FileTypes& types) override;

    // The loop that watches the relayed ports' pipes and pidfds, and our outputs while they hold the
    // rest of a line; what it calls relays what the ports wrote to this program's standard output
    // and error, line for line as they wrote it, without ever waiting (the lines an output has no
    // room for are dropped whole: OwnOutput). Watched from now on, and what is open already; none
    // (nullptr) stops it, and the loop must be set so before it goes.
    void watchDescriptors(DescriptorWatch* watch);
    // How each port that ended since the last call ended. A port's last lines are those read by then.
    std::vector<PortEnding> takeEndings();
    // At this program's end: the output pipes of ports still writing go to a detached process of
    // their own that copies them on to this program's standard output and error until they close,
    // so that a port never meets a full or broken pipe; it also writes the rest of a line that an
    // output held. Also run by the destructor.
    void handOverOutput();

private:
    // One start: a process id may come again while an ended port's pipes are still open (a child
    // that left for a session of its own holds them), so each start is its own entry, under a
    // serial number.
    struct Port {
        long processId = 0;
        std::string program;
        int pidfd = -1;
        // Standard output and standard error, -1 once closed.
        int pipes[2] = {-1, -1};
        RelayedStream relayed[2];
        std::string partial[2];
        std::deque<std::string> lastLines;
        bool ended = false;
    };

    // Reaps every started port that has ended, so none lingers as a zombie; its ending is kept.
    void reapEnded();
    void reaped(Port& port, int status);
    // Watches the port's pipes and pidfd.
    void watchPort(uint64_t serial, Port& port);
    // Reads what is waiting in the pipe, relays it and keeps its lines; closes it at its end.
    void readPipe(Port& port, int which);
    void keepLine(Port& port, std::string line);
    void closePipe(Port& port, int which);
    // Drops the entry once the port has ended and both its pipes have closed.
    void forget(uint64_t serial);
    // Watches each of our outputs for room while it holds the rest of a line, and only then.
    void watchOutputs();

    // Stops watching the descriptor and closes it.
    void closeWatched(int& fd);

    PortOutput output_;
    DescriptorWatch* watch_ = nullptr;
    // This program's standard output and error as the relay writes them, opened at the first start.
    std::unique_ptr<OwnOutput[]> outputs_;
    bool watchingOutput_[2] = {false, false};
    // Ports started here that have not been forgotten, by serial number from 1: only those not
    // ended count as running, so a process that later gets an ended port's id is never taken for it.
    std::map<uint64_t, Port> ports_;
    uint64_t lastSerial_ = 0;
    std::vector<PortEnding> endings_;
};

// The folder of an executable's path: no trailing '/', except at the root.
std::string directoryOfPath(const std::string& path);

// The path of the running executable, from /proc/self/exe.
std::string runningExecutable();

// The user may execute the file at the path (what a picker lists as a program).
bool userMayExecute(const std::string& path);

} // namespace kw
