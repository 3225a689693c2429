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

template <class Out>
void putOptionLines(Out& out, std::string_view option, const ListBox::Entries& list)
{
    for (const auto& e : list)
        putOptionLine(out, option, e.text);
}

} // namespace

std::string responseFileText(const Game& game)
{
    return sizedText([&](auto& out) {
        putOptionLine(out, kIwadOption, game.iwad);
        putOptionLines(out, kFileOption, game.pwads);
        putOptionLines(out, kDehOption, game.patches);
        if (!game.parameters.empty()) {
            out.put(game.parameters);
            out.put(kLineEnd);
        }
        // One line after the parameters, whose words a port reads as it reads theirs.
        for (size_t i = 0; i < game.startOptions.size(); ++i) {
            out.put(game.startOptions[i]);
            out.put(i + 1 < game.startOptions.size() ? std::string_view(" ") : kLineEnd);
        }
    });
}

} // namespace kw
