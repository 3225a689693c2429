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

bool between(char c, unsigned char low, unsigned char high)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= low && byte <= high;
}

// The length of the terminal control sequence that the ESC at the start of text begins: a CSI (ESC
// [, parameter and intermediate bytes, a final byte), a control string (OSC ESC ], DCS ESC P, SOS
// ESC X, PM ESC ^, APC ESC _) up to and with its BEL or ESC \, or ESC with intermediate bytes and a
// final byte. A sequence the line cuts short takes what there is of it; a broken one ends before
// the byte that breaks it.
size_t controlSequenceLength(std::string_view text)
{
    if (text.size() < 2)
        return text.size();
    const char kind = text[1];
    if (kind == '[') {
        size_t i = 2;
        while (i < text.size() && between(text[i], 0x20, 0x3F))
            ++i;
        return i < text.size() && between(text[i], 0x40, 0x7E) ? i + 1 : i;
    }
    if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
        for (size_t i = 2; i < text.size(); ++i) {
            if (text[i] == '\a')
                return i + 1;
            if (text[i] == '\x1B' && i + 1 < text.size() && text[i + 1] == '\\')
                return i + 2;
        }
        return text.size();
    }
    size_t i = 1;
    while (i < text.size() && between(text[i], 0x20, 0x2F))
        ++i;
    return i < text.size() && between(text[i], 0x30, 0x7E) ? i + 1 : i;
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
        const char c = valid[i];
        // Colours, titles and cursor moves say nothing to the eye; they are no text after a return.
        if (c == '\x1B') {
            i += controlSequenceLength(std::string_view(valid).substr(i));
            continue;
        }
        const size_t length = utf8Length(std::string_view(valid).substr(i));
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
