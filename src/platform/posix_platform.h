#pragma once

#include <set>
#include <string>

#include "window/services.h"

namespace kw {

// The system as POSIX gives it: the program directory, the working directory, the clock and the port's process.
class PosixPlatform : public System {
public:
    long Shell(const ProcessStart& start) override;
    bool IsRunning(long processId) override;
    std::string ProgramDirectory() override;
    std::string ExecutablePath() override;
    std::string WorkingDirectory() override;
    std::string Now() override;

private:
    // Reaps every started port that has ended, so none lingers as a zombie.
    void reapEnded();

    // Ports started here that have not been reaped: only these count as running, so a process
    // that later gets an ended port's id is never taken for it.
    std::set<long> children_;
};

// The folder of an executable's path: no trailing '/', except at the root.
std::string directoryOfPath(const std::string& path);

// The path of the running executable, from /proc/self/exe.
std::string runningExecutable();

} // namespace kw
