#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "window/services.h"
#include "base/utf8.h"

namespace kw {

// How many of a port's last lines its box shows, and how many its details hold.
inline constexpr size_t kPortLinesShown = 3;
inline constexpr size_t kPortLinesInDetails = 200;

// The box for a port that ended: which port, how it ended and its last lines, joined by lone
// carriage returns; the details hold more of them, or nothing when the box shows them all.
struct PortEndMessage {
    std::string prompt;
    std::string details;
};

// None for exit status 0 or for the signals that a user or the session sends to stop it (SIGINT,
// SIGTERM, SIGHUP, SIGKILL); otherwise the box. Each line as shownOutputLine shows it.
std::optional<PortEndMessage> portEndMessage(const PortEnding& ending);

// A line of a port's output as a terminal leaves it to the eye, as valid UTF-8: terminal control
// sequences (colours, titles, cursor moves: CSI, OSC and the other ESC sequences) are dropped whole,
// a carriage return with text after it keeps only that text (progress drawn over itself), a
// backspace takes back the character before it, and the other control characters but the tab are
// dropped.
std::string shownOutputLine(std::string_view line);

} // namespace kw
