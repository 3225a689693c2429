// The end of a port that Play started.
#include "port_end.h"

#include <signal.h>

#include <algorithm>
#include <utility>

#include "window/form1.h"

namespace kw {
namespace {

// A line longer than this many characters is cut in the box; the details keep it whole.
constexpr size_t kBoxLineShown = 200;

// The line cut after its first kBoxLineShown characters, with " ..." after it; true when cut.
bool cutForBox(std::string& line)
{
    size_t characters = 0;
    for (size_t i = 0; i < line.size(); i += utf8Length(std::string_view(line).substr(i))) {
        if (++characters > kBoxLineShown) {
            line.resize(i);
            line += " ...";
            return true;
        }
    }
    return false;
}

} // namespace

std::string shownOutputLine(std::string_view line)
{
    const std::string valid = validUtf8(line);
    std::string shown;
    shown.reserve(valid.size());
    // A carriage return takes effect once text follows it: one at the end leaves the line as it is.
    bool returned = false;
    for (size_t i = 0; i < valid.size();) {
        const size_t length = utf8Length(std::string_view(valid).substr(i));
        const char c = valid[i];
        if (c == '\r') {
            returned = true;
        } else if (c == '\b') {
            // Back over one character, its continuation bytes included.
            while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80)
                shown.pop_back();
            if (!shown.empty())
                shown.pop_back();
        } else if (c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)) {
            if (std::exchange(returned, false))
                shown.clear();
            shown.append(valid, i, length);
        }
        i += length;
    }
    return shown;
}

std::optional<PortEndMessage> portEndMessage(const PortEnding& ending)
{
    if (!ending.signalled && ending.status == 0)
        return std::nullopt;
    if (ending.signalled &&
        (ending.status == SIGINT || ending.status == SIGTERM || ending.status == SIGHUP || ending.status == SIGKILL))
        return std::nullopt;

    PortEndMessage message;
    std::string& prompt = message.prompt;
    prompt = "The Doom executable " + validUtf8(ending.program);
    if (ending.signalled) {
        prompt += " was ended by signal " + std::to_string(ending.status);
        if (!ending.signalName.empty())
            prompt += " (" + validUtf8(ending.signalName) + ")";
        prompt += ".";
    } else {
        prompt += " ended with exit status " + std::to_string(ending.status) + ".";
    }
    const std::vector<std::string>& lines = ending.lastLines;
    if (lines.empty()) {
        prompt += "\rIt wrote nothing.";
        return message;
    }
    prompt += "\rThe last it wrote:";
    bool cut = lines.size() > kPortLinesShown;
    for (size_t i = lines.size() - std::min(lines.size(), kPortLinesShown); i < lines.size(); ++i) {
        std::string line = shownOutputLine(lines[i]);
        cut = cutForBox(line) || cut;
        prompt += "\r" + line;
    }
    if (cut) {
        const size_t first = lines.size() - std::min(lines.size(), kPortLinesInDetails);
        for (size_t i = first; i < lines.size(); ++i) {
            if (i != first)
                message.details += '\r';
            message.details += shownOutputLine(lines[i]);
        }
    }
    return message;
}

void Form1::Port_Ended(const PortEnding& ending)
{
    if (const auto message = portEndMessage(ending)) {
        if (message->details.empty())
            MsgBox(message->prompt, vbCritical);
        else
            MsgBoxWithDetails(message->prompt, vbCritical, {}, message->details);
    }
}

} // namespace kw
