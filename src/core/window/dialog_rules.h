#pragma once

#include <string>
#include <string_view>

#include "controls.h"
#include "services.h"

namespace kw {

// What the dialogs decide for themselves, decided here so that the window's dialogs only apply it.

// Where a file dialog opens and the name it offers in its name box: InitDir when set; otherwise
// the folder of the offered file name when it names one (a relative one read from the working
// directory); otherwise the working directory.
DialogStart dialogStart(const CommonDialog& dialog, const std::string& workingDirectory);

// A picker's dialog, which knows the folders where its kind of file is kept (found, in order) and
// the folder of the file its field names (empty when there is none). Where dialogStart would open
// it in the working directory and that folder holds no file of the dialog's first filter, it opens
// in the field's folder, else in the first folder found, and in the working directory only when
// there is neither. Its sidebar lists the folders found. It offers the remembered file by its full
// path, as dialogStart reads the name, so that the offer names that file wherever the dialog opens
// or the user browses, never one of the same name in another folder.
DialogStart pickerDialogStart(const CommonDialog& dialog, const std::string& workingDirectory, System& system,
                              const std::string& fieldFolder, std::vector<std::string> found);

// The extension, without its dot, that a confirmed dialog adds to a chosen name without one:
// DefaultExt for a Save, nothing for an Open.
std::string_view addedExtension(const CommonDialog& dialog, bool save);

// The path with '.' and the extension added when its file name (the part after the last '/') has
// no dot. Any dot counts, as Windows reads names: "my.game" and ".hidden" are kept as typed.
std::string withDefaultExtension(const std::string& path, std::string_view extension);

// The files named by the text of a file dialog's name box, in the order typed. A text that begins
// with a double quote (after spaces) holds names each between double quotes, as the dialog joins
// several chosen files: a quote followed by a character other than a space is part of its name, so a
// name holding one reads back whole, and an empty name names nothing. Any other text is one name.
std::vector<std::string> typedFileNames(std::string_view text);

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
