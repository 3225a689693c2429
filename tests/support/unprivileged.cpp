/*
 * Runs a test scenario as an ordinary user even when the tests run as root. Without root the
 * scenario runs directly in the calling process; as root it runs in a forked child that gives up
 * its privileges first. The child's memory is its own, so only the text the scenario returns comes
 * back, through a pipe, and the exit status tells how the child ended.
 */
#include "unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace kw::test {

ScenarioResult runWithoutPrivileges(const std::function<std::string()>& scenario)
{
    if (::geteuid() != 0)
        return {.ran = true, .failure = scenario()};
    return runInChild(
        [] {
            constexpr uid_t nobody = 65534;
            // The order matters: changing groups needs root, which setuid gives up for good, so it
            // comes last.
            return ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
        },
        scenario);
}

ScenarioResult runInChild(const std::function<bool()>& prepare, const std::function<std::string()>& scenario)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return {};
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        // Status 125 tells the parent that preparing failed and the scenario never began. _exit
        // skips the exit handlers and buffered output copied from the parent.
        if (!prepare())
            ::_exit(125);
        const std::string failure = scenario();
        // write may take only part of the text, so the loop goes on from what was written.
        for (size_t written = 0; written < failure.size();) {
            const ssize_t n = ::write(pipeEnds[1], failure.data() + written, failure.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ::_exit(1);
            written += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    // Reading to the end comes before waitpid: a child with more text than the pipe holds would
    // block in write while the parent waited for it. The end is seen only because the parent
    // closed its own write end.
    std::string failure;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        failure.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    pid_t waited = 0;
    do
        waited = ::waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited != child || (WIFEXITED(status) && WEXITSTATUS(status) == 125))
        return {};
    if (!WIFEXITED(status))
        return {.ran = true, .failure = "the scenario was ended by signal " + std::to_string(WTERMSIG(status))};
    if (WEXITSTATUS(status) != 0)
        return {.ran = true, .failure = "the scenario could not hand back what it found"};
    return {.ran = true, .failure = failure};
}

} // namespace kw::test
