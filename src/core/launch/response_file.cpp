/*
 * Builds the response file's text in memory and leaves writing it to the caller.
 */
#include "response_file.h"

#include <string_view>

#include "port_options.h"
#include "storage/text_file.h"

namespace kw {
namespace {

// One line of the response file: the option, a space and the value.
template <class Out>
void putOptionLine(Out& out, std::string_view option, std::string_view value)
{
    out.put(option);
    out.put(' ');
    // No quotes are added around a path with spaces.
    out.put(value);
    out.put(kLineEnd);
}

// Repeats the option for each entry: two PWADs give two "-file" lines, and an empty list gives
// none.
template <class Out>
void putOptionLines(Out& out, std::string_view option, const ListBox& list)
{
    for (const auto& e : list.entries())
        putOptionLine(out, option, e.text);
}

} // namespace

std::string responseFileText(const std::string& iwad, const ListBox& pwads, const ListBox& patches,
                             const std::string& parameters)
{
    return sizedText([&](auto& out) {
        putOptionLine(out, kIwadOption, iwad);
        putOptionLines(out, kFileOption, pwads);
        putOptionLines(out, kDehOption, patches);
        if (!parameters.empty()) {
            // Goes in as the box holds it, with no option before it.
            out.put(parameters);
            out.put(kLineEnd);
        }
    });
}

} // namespace kw
