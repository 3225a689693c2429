#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace kw::test {

// What a scenario run without privileges found.
struct ScenarioResult {
    bool ran = false;    // false: the child could not be made ready (privileges dropped, a limit
                         // set), so nothing was checked
    std::string failure; // what failed, in the scenario's words; empty when every check held
};

// Runs the scenario where file permissions hold: as root (which ignores them) in a child process
// that has become nobody, which hands its findings back through a pipe; otherwise in this process.
// The scenario returns what failed, or empty text when all held.
ScenarioResult runWithoutPrivileges(const std::function<std::string()>& scenario);

// Runs the scenario in a child process once prepare (run there first) has made it what the
// scenario needs, such as a limit of its own; the findings come back through a pipe. Nothing is
// checked (ran is false) when prepare fails.
ScenarioResult runInChild(const std::function<bool()>& prepare, const std::function<std::string()>& scenario);

// A check made as an AssertionResult in the scenario's words: empty when it held.
inline std::string failureOf(const ::testing::AssertionResult& check)
{
    return check ? std::string() : std::string(check.message());
}

} // namespace kw::test
