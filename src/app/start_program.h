#pragma once

#include <optional>

namespace kw {

class Form1;
class MainWindow;
class PosixPlatform;
class SingleInstance;

// What the start-up benchmark watches of a start, changing nothing of what the start does.
class StartObserver {
public:
    // Start-up has run and the window is about to be shown, with the folder held by the guard.
    virtual void windowReady(MainWindow& window, const Form1& form, SingleInstance& guard) = 0;

protected:
    ~StartObserver() = default;
};

// The exit status of a command line that is answered without starting the program (--help,
// --version, no display); none when the program starts. closedAtStart tells which standard
// descriptors were closed (openClosedStandardDescriptors).
std::optional<int> answerWithoutStarting(int argc, char* argv[], unsigned closedAtStart);

// The program, from its start to the end of its session, on the system given (the start-up
// benchmark's keeps its settings in a folder of its own); the exit status.
int startProgram(int argc, char* argv[], PosixPlatform& system, StartObserver* observer = nullptr);

} // namespace kw
