/*
 * Decides, from the arguments and three environment values alone, whether the program should print
 * something instead of opening its window: the answer to an option, or a complaint that there is
 * no display. Both functions only build the text and leave printing and exiting to the caller; an
 * empty optional means carry on.
 */
#include "program_options.h"

#include "form1.h"

namespace kw {

std::optional<std::string> commandLineAnswer(const std::vector<std::string>& arguments)
{
    // The first match in argument order wins, so "--help --version" gives the help. Only whole
    // arguments match: "--version=1" falls through to nullopt.
    for (const std::string& argument : arguments) {
        if (argument == "--version")
            return "kestrune-wadbrook " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
                   std::to_string(kVersionRevision) + "\n";
        if (argument == "--help")
            return "Usage: kestrune-wadbrook [--help | --version]\n"
                   "\n"
                   "Keeps named projects of a Doom source port, an IWAD, PWADs and DeHackEd/BEX patches,\n"
                   "and starts the port with them. The settings live beside the program: launch.ini and\n"
                   "one file per project.\n"
                   "\n"
                   "  --help     print this text and exit\n"
                   "  --version  print the version and exit\n"
                   "\n"
                   "Qt's own options, such as -platform, are passed on to Qt; other arguments are ignored.\n"
                   "See the manual page, kestrune-wadbrook(6): man kestrune-wadbrook\n";
    }
    return std::nullopt;
}

std::optional<std::string> missingDisplay(const std::vector<std::string>& arguments, const char* display,
                                          const char* waylandDisplay, const char* qtPlatform)
{
    // The pointer is tested before the character it points to, since an unset variable arrives as
    // null.
    const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
    if (set(display) || set(waylandDisplay) || set(qtPlatform))
        return std::nullopt;
    // Qt takes the platform's name from the argument after the option.
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
        // The loop stops one short of the end, so the option counts only with a value after it:
        // "-platform offscreen" returns nullopt, a lone "-platform" still gets the message.
        if (arguments[i] == "-platform" || arguments[i] == "--platform")
            return std::nullopt;
    }
    return std::string("kestrune-wadbrook: no graphical desktop session found (neither DISPLAY nor "
                       "WAYLAND_DISPLAY is set); start it from a desktop session.\n");
}

} // namespace kw
