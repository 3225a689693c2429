#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "window/services.h"

namespace kw {

// The message for a port that ended: none for exit status 0 or for the signals that a user or the
// session sends to stop it (SIGINT, SIGTERM, SIGHUP, SIGKILL); otherwise which port, how it
// ended and the last lines it wrote, joined by lone carriage returns.
std::optional<std::string> portEndMessage(const PortEnding& ending);

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string validUtf8(std::string_view text);

} // namespace kw
