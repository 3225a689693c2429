#include "port_scripts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <cstdlib>
#include <thread>

#include "fixture.h"

namespace kw::test {

std::string shellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        // A single-quoted word cannot hold a quote, so the word is closed, an escaped quote added
        // and the word reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

void writeScript(const std::string& path, const std::string& body)
{
    writeBytes(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

void writeRecordingPort(const std::string& path, const std::string& outDir, const std::string& goFile)
{
    std::string body = "out=" + shellQuote(outDir) +
                       "\n"
                       "for a in \"$@\"; do printf '%s\\0' \"$a\"; last=$a; done > \"$out/args\"\n"
                       "pwd -P > \"$out/cwd\"\n"
                       "cp \"${last#@}\" \"$out/rsp\"\n";
    // The wait comes after the recording, so a test can read the files while the port still runs.
    // 600 rounds of 0.05 s end it after about 30 seconds.
    if (!goFile.empty())
        body += "i=0\nwhile [ ! -e " + shellQuote(goFile) + " ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n";
    writeScript(path, body);
}

std::vector<std::string> recordedArguments(const std::string& outDir)
{
    const std::string bytes = readBytes(outDir + "/args");
    std::vector<std::string> arguments;
    size_t start = 0;
    // An empty argument is kept: a, NUL, NUL, b, NUL gives "a", "" and "b". Bytes after the last
    // NUL are dropped.
    for (size_t nul = bytes.find('\0'); nul != std::string::npos; nul = bytes.find('\0', start)) {
        arguments.push_back(bytes.substr(start, nul - start));
        start = nul + 1;
    }
    return arguments;
}

PathPrepended::PathPrepended(const std::string& folder, bool replace)
    : old_(std::getenv("PATH") ? std::getenv("PATH") : "")
{
    ::setenv("PATH", (replace ? folder : folder + ":" + old_).c_str(), 1);
}

PathPrepended::~PathPrepended()
{
    ::setenv("PATH", old_.c_str(), 1);
}

void keepProcessIds(ScriptedServices& services, std::vector<long>& ids)
{
    // Calls the real platform directly, since services.Shell would come back here without end.
    // Both references are held, so ids must outlive the last start.
    services.shell = [&services, &ids](const ProcessStart& start) {
        const long id = services.real->Shell(start);
        ids.push_back(id);
        return id;
    };
}

bool waitForEnd(ScriptedServices& services, long processId, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (services.IsRunning(processId)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

OurOutputOn::OurOutputOn(int out, int err)
{
    std::fflush(stdout);
    std::fflush(stderr);
    saved_[0] = ::dup(STDOUT_FILENO);
    saved_[1] = ::dup(STDERR_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
}

OurOutputOn::~OurOutputOn()
{
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_[0], STDOUT_FILENO);
    ::dup2(saved_[1], STDERR_FILENO);
    ::close(saved_[0]);
    ::close(saved_[1]);
}

} // namespace kw::test
