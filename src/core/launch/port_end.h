#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "window/services.h"
#include "window/utf8.h"

namespace kw {

// The message for a port that ended: none for exit status 0 or for the signals that a user or the
// session sends to stop it (SIGINT, SIGTERM, SIGHUP, SIGKILL); otherwise which port, how it
// ended and the last lines it wrote, joined by lone carriage returns.
std::optional<std::string> portEndMessage(const PortEnding& ending);

} // namespace kw
