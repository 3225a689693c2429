#pragma once

#include <functional>
#include <string>

namespace kw::test {

// What a scenario run without privileges found.
struct ScenarioResult {
    bool ran = false;    // false: the privileges could not be dropped, so nothing was checked
    std::string failure; // what failed, in the scenario's words; empty when every check held
};

// Runs the scenario where file permissions hold: as root (which ignores them) in a child process
// that has become nobody, which hands its findings back through a pipe; otherwise in this process.
// The scenario returns what failed, or empty text when all held.
ScenarioResult runWithoutPrivileges(const std::function<std::string()>& scenario);

} // namespace kw::test
