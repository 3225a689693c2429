#pragma once

#include <functional>

namespace kw::test {

// Runs the scenario where file permissions hold: as root (which ignores them) in a child process
// that has become nobody; otherwise in this process. Returns the scenario's result, 0 for success,
// or -1 when it could not be run.
int runWithoutPrivileges(const std::function<int()>& scenario);

} // namespace kw::test
