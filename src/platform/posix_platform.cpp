#include "posix_platform.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/paths.h"
#include "output_relay.h"

namespace kw {

std::string directoryOfPath(const std::string& path)
{
    const std::string_view folder = folderOfPath(path);
    return folder.empty() ? std::string(".") : std::string(folder);
}

bool userMayExecute(const std::string& path)
{
    return ::access(path.c_str(), X_OK) == 0;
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

void closeEnd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void closeBoth(int ends[2])
{
    closeEnd(ends[0]);
    closeEnd(ends[1]);
}

// What the arguments and the environment take of the room the system gives a new program: every
// string with its end and a pointer to it. More than the system's limit always fails.
bool argumentsTooLong(const ProcessStart& start)
{
    const long limit = ::sysconf(_SC_ARG_MAX);
    if (limit <= 0)
        return false;
    size_t size = (start.arguments.size() + 2) * sizeof(char*) + start.program.size() + 1;
    for (const auto& argument : start.arguments)
        size += argument.size() + 1 + sizeof(char*);
    for (char** variable = environ; *variable != nullptr; ++variable)
        size += std::strlen(*variable) + 1 + sizeof(char*);
    return size > static_cast<size_t>(limit);
}

bool isExecutableFile(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && userMayExecute(path);
}

} // namespace

PosixPlatform::PosixPlatform(PortOutput output) : output_(output)
{
    if (output_ != PortOutput::Relayed)
        return;
    // For the program's life: a write to a reader that has gone (a library's socket, the display's
    // among them) must fail, not end the program unsaved. Our own lines hold it for each write as
    // well, and each port and relay sets its own.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

PosixPlatform::~PosixPlatform()
{
    // A relay still running goes on without us; its report has no reader now.
    for (auto& [serial, port] : ports_) {
        if (port.report >= 0) {
            if (watch_ != nullptr)
                watch_->unwatch(port.report);
            ::close(port.report);
        }
    }
}

void PosixPlatform::watchDescriptors(DescriptorWatch* watch)
{
    for (auto& [serial, port] : ports_) {
        if (port.report < 0)
            continue;
        if (watch_ != nullptr)
            watch_->unwatch(port.report);
        if (watch != nullptr)
            watch->watch(port.report, [this, serial = serial] { readReport(serial); });
    }
    watch_ = watch;
    if (watch_ != nullptr && !endings_.empty())
        watch_->endingsWaiting();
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

std::string PosixPlatform::ProgramFile(const std::string& program, const std::string& workingDirectory)
{
    std::string path;
    if (program.empty())
        return {};
    if (program.find('/') != std::string::npos) {
        path = pathFrom(workingDirectory, program);
    } else {
        // As posix_spawnp looks: each PATH folder in turn, the system's default without PATH.
        const char* variable = std::getenv("PATH");
        const std::string folders = variable ? variable : "/bin:/usr/bin";
        size_t from = 0;
        for (;;) {
            const size_t colon = folders.find(':', from);
            const std::string folder =
                folders.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
            const std::string candidate = pathFrom(workingDirectory, joinPath(folder.empty() ? "." : folder, program));
            if (isExecutableFile(candidate)) {
                path = candidate;
                break;
            }
            if (colon == std::string::npos)
                return {};
            from = colon + 1;
        }
    }
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string target(resolved);
    std::free(resolved);
    return target;
}

std::string PosixPlatform::ReadFileStart(const std::string& path, size_t maxBytes)
{
    // O_NONBLOCK: a FIFO in the file's place opens without waiting for a writer, and is no regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    std::string text;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        text.resize(maxBytes);
        size_t got = 0;
        while (got < maxBytes) {
            const ssize_t n = ::read(fd, text.data() + got, maxBytes - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        text.resize(got);
    }
    ::close(fd);
    return text;
}

bool PosixPlatform::reap(Port& port)
{
    if (port.ended)
        return true;
    pid_t result = 0;
    do
        result = ::waitpid(static_cast<pid_t>(port.processId), &port.waitStatus, WNOHANG);
    while (result < 0 && errno == EINTR);
    // Reaped now, or no longer ours to wait for: ended either way.
    if (result < 0)
        port.waitStatus = 0;
    port.ended = result != 0;
    return port.ended;
}

void PosixPlatform::readReport(uint64_t serial)
{
    const auto it = ports_.find(serial);
    if (it == ports_.end() || it->second.report < 0)
        return;
    Port& port = it->second;
    char buffer[65536];
    bool closed = false;
    for (;;) {
        const ssize_t got = ::read(port.report, buffer, sizeof buffer);
        if (got > 0) {
            port.reported.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        closed = got == 0 || errno != EAGAIN;
        break;
    }
    // The relay reports once the port has ended, so it can be reaped now; where it can't, the
    // relay has failed its port, and there is no end to tell.
    if (!port.told) {
        if (std::optional<std::vector<std::string>> lines = reportedLines(port.reported)) {
            port.told = true;
            std::string().swap(port.reported);
            if (reap(port)) {
                PortEnding ending;
                ending.processId = port.processId;
                ending.program = port.program;
                ending.signalled = WIFSIGNALED(port.waitStatus);
                ending.status = ending.signalled ? WTERMSIG(port.waitStatus) : WEXITSTATUS(port.waitStatus);
                if (ending.signalled) {
                    if (const char* name = ::strsignal(ending.status))
                        ending.signalName = name;
                }
                ending.lastLines = std::move(*lines);
                endings_.push_back(std::move(ending));
                if (watch_ != nullptr)
                    watch_->endingsWaiting();
            }
        }
    }
    if (!closed)
        return;
    if (watch_ != nullptr)
        watch_->unwatch(port.report);
    ::close(port.report);
    port.report = -1;
    // The report closes as the relay ends: it is reaped at once.
    while (::waitpid(static_cast<pid_t>(port.relayId), nullptr, 0) < 0 && errno == EINTR) {
    }
    forget(serial);
}

void PosixPlatform::forget(uint64_t serial)
{
    const auto it = ports_.find(serial);
    if (it != ports_.end() && it->second.ended && it->second.report < 0)
        ports_.erase(it);
}

void PosixPlatform::reapEnded()
{
    std::vector<uint64_t> done;
    for (auto& [serial, port] : ports_) {
        if (!port.ended && reap(port))
            done.push_back(serial);
    }
    for (const uint64_t serial : done)
        forget(serial);
}

bool PosixPlatform::IsRunning(long processId)
{
    reapEnded();
    // An unreaped child keeps its id: at most one port not ended has it.
    return std::any_of(ports_.begin(), ports_.end(), [processId](const auto& entry) {
        return entry.second.processId == processId && !entry.second.ended;
    });
}

std::vector<PortEnding> PosixPlatform::takeEndings()
{
    return std::exchange(endings_, {});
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
    // An argument list the system is sure to refuse is refused here, before the start copies
    // megabytes of it only to fail.
    if (argumentsTooLong(start))
        throw errorFromErrno(E2BIG, start.program);

    // Its own session, so the port outlives a terminal's hang-up or Ctrl+C meant for us; no signal
    // blocked, and a broken pipe ends it as it would anywhere else (this program ignores it).
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    ::posix_spawnattr_setsigmask(&attributes, &noSignals);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!start.workingDirectory.empty())
        ::posix_spawn_file_actions_addchdir_np(&actions, start.workingDirectory.c_str());
    const bool relayed = output_ == PortOutput::Relayed;
    // The port's standard output and error, and its relay's report: each a read and a write end.
    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    const auto closePipes = [&pipes] {
        for (auto& ends : pipes)
            closeBoth(ends);
    };
    if (relayed) {
        for (auto& ends : pipes) {
            if (::pipe2(ends, O_CLOEXEC) != 0) {
                const int reason = errno;
                closePipes();
                ::posix_spawn_file_actions_destroy(&actions);
                ::posix_spawnattr_destroy(&attributes);
                throw errorFromErrno(reason, start.program);
            }
        }
        ::posix_spawn_file_actions_adddup2(&actions, pipes[0][1], STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, pipes[1][1], STDERR_FILENO);
    }

    pid_t processId = 0;
    // No shell: the program is executed directly, looked up on PATH only when it has no '/'.
    const bool onPath = start.program.find('/') == std::string::npos;
    const int failure =
        onPath ? ::posix_spawnp(&processId, start.program.c_str(), &actions, &attributes, argv.data(), environ)
               : ::posix_spawn(&processId, start.program.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    // Only the port writes into its pipes.
    closeEnd(pipes[0][1]);
    closeEnd(pipes[1][1]);
    if (failure != 0) {
        closePipes();
        // A file standing where a folder of the path should be is as good as a missing program.
        if (failure == ENOTDIR)
            throw VbError(errFileNotFound, std::strerror(failure), start.program);
        throw errorFromErrno(failure, start.program);
    }
    long relayId = -1;
    if (relayed) {
        // By number: the C library of Debian 12 declares pidfd_open without C linkage for C++.
        int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, processId, 0));
        if (pidfd >= 0)
            relayId = startRelay({{pipes[0][0], pipes[1][0]}, pidfd, pipes[2][1]});
        const int relayFailure = relayId < 0 ? errno : 0;
        closeEnd(pidfd);
        closeEnd(pipes[0][0]);
        closeEnd(pipes[1][0]);
        closeEnd(pipes[2][1]);
        if (relayFailure != 0) {
            // Unrelayed, the port would stop once its pipes are full, and its end would go untold.
            ::kill(processId, SIGKILL);
            while (::waitpid(processId, nullptr, 0) < 0 && errno == EINTR) {
            }
            closePipes();
            throw errorFromErrno(relayFailure, start.program);
        }
        ::fcntl(pipes[2][0], F_SETFL, ::fcntl(pipes[2][0], F_GETFL) | O_NONBLOCK);
    }
    const uint64_t serial = ++lastSerial_;
    Port port;
    port.processId = processId;
    port.program = start.program;
    port.report = pipes[2][0];
    port.relayId = relayId;
    ports_.emplace(serial, std::move(port));
    if (relayed && watch_ != nullptr)
        watch_->watch(pipes[2][0], [this, serial] { readReport(serial); });
    return processId;
}

} // namespace kw
