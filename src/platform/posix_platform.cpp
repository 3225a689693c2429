#include "posix_platform.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "window/errors.h"

namespace kw {

std::string directoryOfPath(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

namespace {

// Why a process could not be started in the folder, or 0 when it can (an empty folder is this one's).
int enteringFails(const std::string& folder)
{
    if (folder.empty())
        return 0;
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    return ::access(folder.c_str(), X_OK) == 0 ? 0 : errno;
}

} // namespace

std::string runningExecutable()
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (static_cast<size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string PosixPlatform::ProgramDirectory()
{
    return directoryOfPath(runningExecutable());
}

std::string PosixPlatform::ExecutablePath()
{
    return runningExecutable();
}

std::string PosixPlatform::WorkingDirectory()
{
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string PosixPlatform::Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

void PosixPlatform::reapEnded()
{
    for (auto it = children_.begin(); it != children_.end();) {
        int status = 0;
        pid_t result = 0;
        do
            result = ::waitpid(static_cast<pid_t>(*it), &status, WNOHANG);
        while (result < 0 && errno == EINTR);
        // Reaped now, or no longer ours to wait for: ended either way.
        if (result != 0)
            it = children_.erase(it);
        else
            ++it;
    }
}

bool PosixPlatform::IsRunning(long processId)
{
    reapEnded();
    return children_.count(processId) != 0;
}

long PosixPlatform::Shell(const ProcessStart& start)
{
    reapEnded();
    if (start.program.empty())
        throw VbError(errFileNotFound, std::strerror(ENOENT), start.program);

    // Checked first: the child failing to enter it would read as a missing program.
    if (const int err = enteringFails(start.workingDirectory))
        throw VbError(errPathNotFound, std::strerror(err), start.workingDirectory);

    std::vector<char*> argv;
    argv.reserve(start.arguments.size() + 2);
    argv.push_back(const_cast<char*>(start.program.c_str()));
    for (const auto& argument : start.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // Its own session, so the port outlives a terminal's hang-up or Ctrl+C meant for us; no signal blocked.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    ::posix_spawnattr_setsigmask(&attributes, &noSignals);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!start.workingDirectory.empty())
        ::posix_spawn_file_actions_addchdir_np(&actions, start.workingDirectory.c_str());

    pid_t processId = 0;
    // No shell: the program is executed directly, looked up on PATH only when it has no '/'.
    const bool onPath = start.program.find('/') == std::string::npos;
    const int err = onPath ? ::posix_spawnp(&processId, start.program.c_str(), &actions, &attributes, argv.data(), environ)
                           : ::posix_spawn(&processId, start.program.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);

    // A file standing where a folder of the path should be is as good as a missing program.
    if (err == ENOTDIR)
        throw VbError(errFileNotFound, std::strerror(err), start.program);
    if (err != 0)
        throw errorFromErrno(err, start.program);
    children_.insert(processId);
    return processId;
}

} // namespace kw
