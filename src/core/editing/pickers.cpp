// The executable and IWAD pickers.
#include "file_names.h"
#include "window/form1.h"

namespace kw {
namespace {

// Opens loader for one file that must exist and returns it as a stored path; a cancel throws, and
// so does a name a project can't keep, once the user has been told.
// Only the filter, the title and the flags are set: every other property stays as the last
// user of the dialog left it.
std::string pickExistingFile(Form1& form, const char* filter, const char* title)
{
    form.loader.Filter = filter;
    form.loader.DialogTitle = title;
    form.loader.Flags = cdlFileMustExist | cdlHideReadOnly;
    form.ShowOpen();
    if (!isStorablePath(form, form.loader.FileName))
        throw VbError(errCancel, "The name can't be kept in a project.");
    return storedPath(form.loader.FileName);
}

} // namespace

void Form1::Command1_Click()
{
    pickExecutable();
}

void Form1::Command10_Click()
{
    pickIwad();
}

// A cancel ends a picker quietly and leaves its field as it was, as does a name a project can't
// keep (refused once the user was told); any other failure goes on to the caller. A dialog
// abandoned as the session ends is no cancel: the command that asked (New) goes no further.
void Form1::pickExecutable()
{
    try {
        // The executable picker offers the file name the dialog's last use left in it.
        exePath.Text = pickExistingFile(*this, kExeFilter, "Choose the ZDoom EXE or Batch");
    } catch (const SessionEnded&) {
        throw;
    } catch (const VbError& error) {
        if (error.number() != errCancel)
            throw;
    }
}

void Form1::pickIwad()
{
    try {
        loader.FileName.clear();
        IWAD.Text = pickExistingFile(*this, "WAD files (.wad)|*.wad", "Set the IWAD for the game");
    } catch (const SessionEnded&) {
        throw;
    } catch (const VbError& error) {
        if (error.number() != errCancel)
            throw;
    }
}

} // namespace kw
