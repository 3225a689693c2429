// The end of a port that Play started.
#include "port_end.h"

#include <signal.h>

#include "window/form1.h"

namespace kw {

std::optional<std::string> portEndMessage(const PortEnding& ending)
{
    if (!ending.signalled && ending.status == 0)
        return std::nullopt;
    if (ending.signalled && (ending.status == SIGINT || ending.status == SIGTERM || ending.status == SIGHUP ||
                             ending.status == SIGKILL))
        return std::nullopt;

    std::string message = "The Doom executable " + validUtf8(ending.program);
    if (ending.signalled) {
        message += " was ended by signal " + std::to_string(ending.status);
        if (!ending.signalName.empty())
            message += " (" + validUtf8(ending.signalName) + ")";
        message += ".";
    } else {
        message += " ended with exit status " + std::to_string(ending.status) + ".";
    }
    if (ending.lastLines.empty()) {
        message += "\rIt wrote nothing.";
    } else {
        message += "\rThe last it wrote:";
        for (const std::string& line : ending.lastLines)
            message += "\r" + validUtf8(line);
    }
    return message;
}

void Form1::Port_Ended(const PortEnding& ending)
{
    if (const auto message = portEndMessage(ending))
        MsgBox(*message, vbCritical);
}

} // namespace kw
