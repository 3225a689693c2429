#include "posix_platform.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

std::string PosixPlatform::Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

bool PosixPlatform::IsRunning(long processId)
{
    if (processId <= 0)
        return false;
    int status = 0;
    const pid_t result = ::waitpid(static_cast<pid_t>(processId), &status, WNOHANG);
    if (result == 0)
        return true;
    if (result < 0 && errno == ECHILD)
        return ::kill(static_cast<pid_t>(processId), 0) == 0;
    return false;
}

long PosixPlatform::Shell(const ProcessStart& start)
{
    throw VbError(errFileNotFound, "File not found", start.program);
}

} // namespace kw
