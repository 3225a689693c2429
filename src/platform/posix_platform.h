#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "window/services.h"

namespace kw {

// Where a started port writes.
enum class PortOutput {
    Relayed,   // into pipes that a relay of its own copies on to our own output, keeping its last lines
    Inherited, // to this program's own standard output and error, unwatched
};

// The event loop that watches the relayed ports (the window's, in the program): the platform names
// each descriptor to watch and what to call once it is readable, and that call never waits.
class DescriptorWatch {
public:
    // From now on calls whenReadable, on the loop's thread, whenever the descriptor is readable.
    virtual void watch(int fd, std::function<void()> whenReadable) = 0;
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
    PathKind KindOfPath(const std::string& path) override;

    // The loop that watches each relayed port's one descriptor, through which its relay tells the
    // port's end and last lines (output_relay.h). Watched from now on, and what is open already;
    // none (nullptr) stops it, and the loop must be set so before it goes.
    void watchDescriptors(DescriptorWatch* watch);
    // How each port that ended since the last call ended, with the last lines its relay kept.
    std::vector<PortEnding> takeEndings();

private:
    // One start: a process id may come again while an ended port's relay still runs (a child that
    // left for a session of its own holds its pipes), so each start is its own entry, under a
    // serial number.
    struct Port {
        long processId = 0;
        std::string program;
        // The port's relay and its report, -1 once the relay has ended; what it sent so far.
        long relayId = -1;
        int report = -1;
        std::string reported;
        // The relay has reported the port's end.
        bool told = false;
        bool ended = false;
        int waitStatus = 0;
    };

    // Reaps every started port that has ended, so none lingers as a zombie.
    void reapEnded();
    bool reap(Port& port);
    // Reads what the relay sent: once its report is whole, tells the port's end; once it closes,
    // reaps the relay.
    void readReport(uint64_t serial);
    // Drops the entry once the port and its relay have ended.
    void forget(uint64_t serial);

    PortOutput output_;
    DescriptorWatch* watch_ = nullptr;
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
