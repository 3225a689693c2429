#include "posix_platform.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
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

// The most a port's line keeps, and how many of its last lines are kept.
constexpr size_t kLineKept = 4096;
constexpr size_t kLinesKept = 200;
// What one call reads from one pipe at the most, so that a port writing without pause cannot hold
// the window: the rest waits for the next call.
constexpr size_t kReadPerCall = 1 << 20;

// A pipe that the drain process copies on, the port's stream it carries and our output it goes to.
struct Drained {
    int fd;
    RelayedStream* stream;
    OwnOutput* output;
};

// The detached process that copies the pipes on until every one has closed and our outputs have
// taken the rests of lines they held; it takes no signal of the session (it has its own) and
// calls nothing but what is safe after fork. polled has room for the pipes and the two outputs.
[[noreturn]] void drain(Drained* pipes, size_t count, OwnOutput* outputs, struct pollfd* polled, const int* keep,
                        size_t kept)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (const int number : {SIGHUP, SIGINT, SIGTERM, SIGPIPE})
        ::sigaction(number, &ignore, nullptr);
    // Nothing else of this program stays open in it (the display's connection, settings files).
    unsigned int from = 0;
    for (size_t i = 0; i < kept; ++i) {
        const auto fd = static_cast<unsigned int>(keep[i]);
        if (fd > from)
            ::close_range(from, fd - 1, 0);
        from = fd + 1;
    }
    ::close_range(from, ~0U, 0);

    char buffer[16384];
    for (;;) {
        bool waiting = false;
        for (size_t i = 0; i < count; ++i) {
            polled[i] = {pipes[i].fd, POLLIN, 0};
            waiting = waiting || pipes[i].fd >= 0;
        }
        for (size_t which = 0; which < 2; ++which) {
            // A negative descriptor is left out of the poll.
            polled[count + which] = {outputs[which].held() ? outputs[which].descriptor() : -1, POLLOUT, 0};
            waiting = waiting || outputs[which].held();
        }
        if (!waiting)
            break;
        if (::poll(polled, count + 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (size_t which = 0; which < 2; ++which) {
            if (polled[count + which].revents != 0)
                outputs[which].flush();
        }
        for (size_t i = 0; i < count; ++i) {
            if (pipes[i].fd < 0 || polled[i].revents == 0)
                continue;
            const ssize_t got = ::read(pipes[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                pipes[i].output->relay(*pipes[i].stream, buffer, static_cast<size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                ::close(pipes[i].fd);
                pipes[i].fd = -1;
            }
        }
    }
    ::_exit(0);
}

void closeBoth(int ends[2])
{
    for (int i = 0; i < 2; ++i) {
        if (ends[i] >= 0)
            ::close(ends[i]);
        ends[i] = -1;
    }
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
    // Relaying to an output whose reader has gone must fail the write, not end this program.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

PosixPlatform::~PosixPlatform()
{
    handOverOutput();
    for (auto& [serial, port] : ports_)
        closeWatched(port.pidfd);
}

void PosixPlatform::watchDescriptors(DescriptorWatch* watch)
{
    if (watch_ != nullptr) {
        for (auto& [serial, port] : ports_) {
            for (const int fd : {port.pipes[0], port.pipes[1], port.pidfd}) {
                if (fd >= 0)
                    watch_->unwatch(fd);
            }
        }
        for (int which = 0; which < 2; ++which) {
            if (watchingOutput_[which])
                watch_->unwatch(outputs_[which].descriptor());
            watchingOutput_[which] = false;
        }
    }
    watch_ = watch;
    if (watch_ == nullptr)
        return;
    for (auto& [serial, port] : ports_)
        watchPort(serial, port);
    watchOutputs();
    if (!endings_.empty())
        watch_->endingsWaiting();
}

void PosixPlatform::watchPort(uint64_t serial, Port& port)
{
    if (watch_ == nullptr)
        return;
    for (int which = 0; which < 2; ++which) {
        if (port.pipes[which] < 0)
            continue;
        watch_->watch(port.pipes[which], DescriptorWatch::Ready::ToRead, [this, serial, which] {
            const auto it = ports_.find(serial);
            if (it == ports_.end())
                return;
            readPipe(it->second, which);
            forget(serial);
        });
    }
    // Readable once the port has ended: the reaping takes it.
    if (port.pidfd >= 0)
        watch_->watch(port.pidfd, DescriptorWatch::Ready::ToRead, [this] { reapEnded(); });
}

void PosixPlatform::closeWatched(int& fd)
{
    if (fd < 0)
        return;
    if (watch_ != nullptr)
        watch_->unwatch(fd);
    ::close(fd);
    fd = -1;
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

void PosixPlatform::keepLine(Port& port, std::string line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    port.lastLines.push_back(std::move(line));
    if (port.lastLines.size() > kLinesKept)
        port.lastLines.pop_front();
}

void PosixPlatform::closePipe(Port& port, int which)
{
    closeWatched(port.pipes[which]);
}

void PosixPlatform::readPipe(Port& port, int which)
{
    const int fd = port.pipes[which];
    if (fd < 0)
        return;
    char buffer[65536];
    size_t taken = 0;
    while (taken < kReadPerCall) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            break;
        if (got <= 0) {
            closePipe(port, which);
            break;
        }
        taken += static_cast<size_t>(got);
        outputs_[which].relay(port.relayed[which], buffer, static_cast<size_t>(got));
        std::string& partial = port.partial[which];
        const char* next = buffer;
        const char* const end = buffer + got;
        while (next < end) {
            const char* newline = static_cast<const char*>(std::memchr(next, '\n', static_cast<size_t>(end - next)));
            const char* stop = newline ? newline : end;
            partial.append(next,
                           std::min(static_cast<size_t>(stop - next), kLineKept - std::min(kLineKept, partial.size())));
            if (!newline)
                break;
            keepLine(port, std::move(partial));
            partial.clear();
            next = newline + 1;
        }
    }
    watchOutputs();
}

void PosixPlatform::watchOutputs()
{
    if (!outputs_ || watch_ == nullptr)
        return;
    for (int which = 0; which < 2; ++which) {
        const bool wanted = outputs_[which].held();
        if (wanted == watchingOutput_[which])
            continue;
        if (wanted)
            watch_->watch(outputs_[which].descriptor(), DescriptorWatch::Ready::ToWrite, [this, which] {
                outputs_[which].flush();
                watchOutputs();
            });
        else
            watch_->unwatch(outputs_[which].descriptor());
        watchingOutput_[which] = wanted;
    }
}

void PosixPlatform::reaped(Port& port, int status)
{
    port.ended = true;
    closeWatched(port.pidfd);
    if (output_ != PortOutput::Relayed)
        return;
    // What the port wrote before it ended is in the pipes now: its last lines come with its end.
    for (int which = 0; which < 2; ++which)
        readPipe(port, which);
    PortEnding ending;
    ending.processId = port.processId;
    ending.program = port.program;
    ending.signalled = WIFSIGNALED(status);
    ending.status = ending.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    if (ending.signalled) {
        if (const char* name = ::strsignal(ending.status))
            ending.signalName = name;
    }
    ending.lastLines.assign(port.lastLines.begin(), port.lastLines.end());
    for (int which = 0; which < 2; ++which) {
        if (!port.partial[which].empty())
            ending.lastLines.push_back(port.partial[which]);
    }
    if (ending.lastLines.size() > kLinesKept)
        ending.lastLines.erase(ending.lastLines.begin(),
                               ending.lastLines.begin() + static_cast<long>(ending.lastLines.size() - kLinesKept));
    endings_.push_back(std::move(ending));
    if (watch_ != nullptr)
        watch_->endingsWaiting();
}

void PosixPlatform::forget(uint64_t serial)
{
    const auto it = ports_.find(serial);
    if (it != ports_.end() && it->second.ended && it->second.pipes[0] < 0 && it->second.pipes[1] < 0)
        ports_.erase(it);
}

void PosixPlatform::reapEnded()
{
    std::vector<uint64_t> done;
    for (auto& [serial, port] : ports_) {
        if (port.ended)
            continue;
        int status = 0;
        pid_t result = 0;
        do
            result = ::waitpid(static_cast<pid_t>(port.processId), &status, WNOHANG);
        while (result < 0 && errno == EINTR);
        // Reaped now, or no longer ours to wait for: ended either way.
        if (result != 0) {
            reaped(port, result > 0 ? status : 0);
            done.push_back(serial);
        }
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
    reapEnded();
    return std::exchange(endings_, {});
}

void PosixPlatform::handOverOutput()
{
    if (output_ != PortOutput::Relayed || !outputs_)
        return;
    std::vector<Drained> pipes;
    for (auto& [serial, port] : ports_) {
        for (int which = 0; which < 2; ++which) {
            readPipe(port, which);
            if (port.pipes[which] >= 0)
                pipes.push_back({port.pipes[which], &port.relayed[which], &outputs_[which]});
        }
    }
    if (pipes.empty() && !outputs_[0].held() && !outputs_[1].held())
        return;
    std::vector<struct pollfd> polled(pipes.size() + 2);
    std::vector<int> keep {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
    for (const auto& pipe : pipes)
        keep.push_back(pipe.fd);
    for (int which = 0; which < 2; ++which) {
        if (outputs_[which].descriptor() >= 0)
            keep.push_back(outputs_[which].descriptor());
    }
    std::sort(keep.begin(), keep.end());
    keep.erase(std::unique(keep.begin(), keep.end()), keep.end());

    // Twice forked: the drain is nobody's child here and outlives this program in a session of its own.
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::setsid();
        if (::fork() == 0)
            drain(pipes.data(), pipes.size(), outputs_.get(), polled.data(), keep.data(), keep.size());
        ::_exit(0);
    }
    if (middle > 0) {
        int status = 0;
        while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
        }
    }
    for (auto& [serial, port] : ports_) {
        for (int which = 0; which < 2; ++which)
            closePipe(port, which);
    }
    // What they held is the drain's to write now.
    for (int which = 0; which < 2; ++which) {
        if (watchingOutput_[which] && watch_ != nullptr)
            watch_->unwatch(outputs_[which].descriptor());
        watchingOutput_[which] = false;
    }
    outputs_.reset();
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
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    const bool relayed = output_ == PortOutput::Relayed;
    if (relayed && !outputs_) {
        outputs_ = std::make_unique<OwnOutput[]>(2);
        outputs_[0].open(STDOUT_FILENO);
        outputs_[1].open(STDERR_FILENO);
    }
    if (relayed) {
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
            const int reason = errno;
            closeBoth(out);
            closeBoth(err);
            ::posix_spawn_file_actions_destroy(&actions);
            ::posix_spawnattr_destroy(&attributes);
            throw errorFromErrno(reason, start.program);
        }
        ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    }

    pid_t processId = 0;
    // No shell: the program is executed directly, looked up on PATH only when it has no '/'.
    const bool onPath = start.program.find('/') == std::string::npos;
    const int failure =
        onPath ? ::posix_spawnp(&processId, start.program.c_str(), &actions, &attributes, argv.data(), environ)
               : ::posix_spawn(&processId, start.program.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);

    Port port;
    port.processId = processId;
    port.program = start.program;
    if (relayed) {
        ::close(out[1]);
        ::close(err[1]);
        port.pipes[0] = out[0];
        port.pipes[1] = err[0];
    }
    if (failure != 0) {
        closeBoth(port.pipes);
        // A file standing where a folder of the path should be is as good as a missing program.
        if (failure == ENOTDIR)
            throw VbError(errFileNotFound, std::strerror(failure), start.program);
        throw errorFromErrno(failure, start.program);
    }
    const uint64_t serial = ++lastSerial_;
    if (relayed) {
        for (int which = 0; which < 2; ++which) {
            port.relayed[which].id = serial * 2 + static_cast<uint64_t>(which);
            ::fcntl(port.pipes[which], F_SETFL, ::fcntl(port.pipes[which], F_GETFL) | O_NONBLOCK);
        }
        // By number: the C library of Debian 12 declares pidfd_open without C linkage for C++.
        port.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, processId, 0));
    }
    Port& started = ports_.emplace(serial, std::move(port)).first->second;
    if (relayed)
        watchPort(serial, started);
    return processId;
}

} // namespace kw
