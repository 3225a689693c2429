#pragma once

#include <string>
#include <string_view>

#include "controls.h"

namespace kw {

// What the dialogs decide for themselves, decided here so that the window's dialogs only apply it.

// Where a file dialog opens and the name it offers in its name box.
struct DialogStart {
    // InitDir when set; otherwise the folder of the offered file name when it names one (a relative
    // one read from the working directory); otherwise the working directory. Empty: the folder the
    // program runs in.
    std::string folder;
    // The offered file name without its folder.
    std::string name;
};
DialogStart dialogStart(const CommonDialog& dialog, const std::string& workingDirectory);

// The extension, without its dot, that a confirmed dialog adds to a chosen name without one:
// DefaultExt for a Save, nothing for an Open.
std::string_view addedExtension(const CommonDialog& dialog, bool save);

// The path with '.' and the extension added when its file name (the part after the last '/') has
// no dot. Any dot counts, as Windows reads names: "my.game" and ".hidden" are kept as typed.
std::string withDefaultExtension(const std::string& path, std::string_view extension);

// What a message box answers once the end of the session has abandoned it, shown to nobody.
struct AbandonedMessage {
    // No to a Yes/No question, which leaves what it asked about as it is; OK to an OK box.
    int answer;
    // An OK box told something, such as a closing that could not save: it must reach the user
    // another way.
    bool toBeTold;
};
AbandonedMessage abandonedMessage(int style);

// An abandoned file dialog or input box: a cancel would still let some commands go on (a picker's
// cancel keeps New going), so it throws SessionEnded instead and the command goes no further.
[[noreturn]] void endAbandonedCommand();

} // namespace kw
