/*
 * Decides whether a path can be kept in a project file and words the refusal, with shownPath
 * making the faulty path fit for a message.
 */
#include "file_names.h"

#include <algorithm>

#include "window/form1.h"
#include "base/utf8.h"

namespace kw {

NameFault nameFault(std::string_view path)
{
    // Runs over the whole path first, so a name with both faults counts as LineBreakOrQuote.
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
        // Line breaks are replaced because '\r' separates the lines of a message; a double quote
        // stays visible, though nameFault refuses it.
        if (length == 0 || path[i] == '\r' || path[i] == '\n') {
            shown += kUtf8Replacement;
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
    // None would get the line break wording too, so callers pass a real fault.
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
