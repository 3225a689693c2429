// The executable and IWAD pickers.
#include "window/form1.h"

namespace kw {

// A cancel or any other failure ends the picker quietly and leaves its field as it was.
void Form1::Command1_Click()
{
    try {
        // The file name stays as the last user of the dialog left it.
        loader.Filter = "EXE Files (.exe)|*.exe|Batch files (.bat)|*.bat";
        loader.DialogTitle = "Choose the ZDoom EXE or Batch";
        loader.Flags = cdlFileMustExist | cdlHideReadOnly;
        ShowOpen();
        exePath.Text = "\"" + loader.FileName + "\"";
    } catch (const VbError&) {
    }
}

void Form1::Command10_Click()
{
    try {
        loader.FileName.clear();
        loader.Filter = "WAD files (.wad)|*.wad";
        loader.DialogTitle = "Set the IWAD for the game";
        loader.Flags = cdlFileMustExist | cdlHideReadOnly;
        ShowOpen();
        IWAD.Text = "\"" + loader.FileName + "\"";
    } catch (const VbError&) {
    }
}

} // namespace kw
