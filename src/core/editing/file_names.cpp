#include "file_names.h"

#include <algorithm>
#include <cstdint>

#include "window/form1.h"

namespace kw {
namespace {

// The length of the valid UTF-8 sequence at the start of text: 0 when its first byte begins none
// (a stray continuation byte, an overlong form, a surrogate or a code point past U+10FFFF).
size_t utf8Length(std::string_view text)
{
    const auto byte = [&text](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0; // no overlong forms
        if (lead == 0xed)
            high = 0x9f; // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        if (lead == 0xf4)
            high = 0x8f; // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const uint8_t next = byte(i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xbf))
            return 0;
    }
    return length;
}

constexpr std::string_view kReplacement = "\xef\xbf\xbd";

} // namespace

NameFault nameFault(std::string_view path)
{
    if (std::any_of(path.begin(), path.end(), [](char c) { return c == '\r' || c == '\n' || c == '"'; }))
        return NameFault::LineBreakOrQuote;
    for (size_t i = 0; i < path.size();) {
        const size_t length = utf8Length(path.substr(i));
        if (length == 0)
            return NameFault::NotUtf8;
        i += length;
    }
    return NameFault::None;
}

std::string shownPath(std::string_view path)
{
    std::string shown;
    shown.reserve(path.size());
    for (size_t i = 0; i < path.size();) {
        const size_t length = utf8Length(path.substr(i));
        if (length == 0 || path[i] == '\r' || path[i] == '\n') {
            shown += kReplacement;
            ++i;
        } else {
            shown.append(path.substr(i, length));
            i += length;
        }
    }
    return shown;
}

const char* nameFaultWhat(NameFault fault)
{
    return fault == NameFault::NotUtf8 ? "bytes that aren't UTF-8 text" : "a line break or a double quote";
}

bool isStorablePath(Form1& form, std::string_view path)
{
    const NameFault fault = nameFault(path);
    if (fault == NameFault::None)
        return true;
    form.MsgBox("The file name\r" + shownPath(path) + "\rholds " + nameFaultWhat(fault) +
                    ", which a project file can't keep. Rename it and add it again.",
                vbCritical);
    return false;
}

} // namespace kw
