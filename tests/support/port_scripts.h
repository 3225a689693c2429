#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "scripted_services.h"

namespace kw::test {

// The text as one single-quoted word of a /bin/sh script.
std::string shellQuote(const std::string& text);

// Writes an executable /bin/sh script with the given body.
void writeScript(const std::string& path, const std::string& body);

// A port that saves what it was given into outDir: "args" (each argument followed by a NUL),
// "cwd" (its working directory) and "rsp" (a copy of the file named by its last "@" argument).
// With goFile set it then waits, a bounded while, until that file exists before it ends.
void writeRecordingPort(const std::string& path, const std::string& outDir, const std::string& goFile = {});

// The arguments a recording port saved.
std::vector<std::string> recordedArguments(const std::string& outDir);

// PATH with a folder in front (or, given replace, only that folder), for as long as the guard lives.
class PathPrepended {
public:
    explicit PathPrepended(const std::string& folder, bool replace = false);
    ~PathPrepended();
    PathPrepended(const PathPrepended&) = delete;
    PathPrepended& operator=(const PathPrepended&) = delete;

private:
    std::string old_;
};

// Lets the real process start run and keeps the id of every port started.
void keepProcessIds(ScriptedServices& services, std::vector<long>& ids);

// Waits until the port has ended, as the services see it; false when the time ran out.
bool waitForEnd(ScriptedServices& services, long processId, std::chrono::milliseconds timeout);

// Our standard output and error on the given descriptors for as long as it lives.
class OurOutputOn {
public:
    OurOutputOn(int out, int err);
    ~OurOutputOn();
    OurOutputOn(const OurOutputOn&) = delete;
    OurOutputOn& operator=(const OurOutputOn&) = delete;

private:
    int saved_[2] = {-1, -1};
};

} // namespace kw::test
