// The end of a port that Play started.
#include "port_end.h"

#include <signal.h>

#include "window/form1.h"

namespace kw {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the UTF-8 sequence that starts the text, or 0 when it starts with none.
size_t sequenceLength(std::string_view text)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // No overlong forms, no surrogates.
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char c = byte(i);
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

} // namespace

std::string validUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const size_t length = sequenceLength(text);
        if (length == 0) {
            out += kReplacement;
            text.remove_prefix(1);
        } else {
            out += text.substr(0, length);
            text.remove_prefix(length);
        }
    }
    return out;
}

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
