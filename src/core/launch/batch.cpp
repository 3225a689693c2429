// Save to Batch: the saved game, a shell script that starts the port.
#include <exception>

#include "launch/batch_line.h"
#include "storage/text_file.h"
#include "window/form1.h"

namespace kw {
void Form1::batch_click()
{
    // The project save comes before the command's own handling, which would pass over it quietly.
    try {
        SaveProject();
    } catch (const VbError& error) {
        reportWriteFailure(error);
    }
    // A script without a port would start nothing: the user hears what Play would tell them.
    if (exePath.Text.empty()) {
        showPortNotFound();
        return;
    }

    try {
        loader.FileName.clear();
        loader.DialogTitle = "Type a Batch file name";
        loader.Filter = "Batch files (.bat)|*.bat";
        loader.DefaultExt = kBatchExtension;
        loader.Flags = cdlOverwritePrompt | cdlHideReadOnly;
        try {
            ShowSave();
        } catch (const VbError&) {
            // Cancelled: nothing is written and nothing said.
            return;
        }
        const std::string path = loader.FileName;
        try {
            replaceFile(path, batchScript(exePath.Text, IWAD.Text, wadlist[0], wadlist[1], Text1.Text), FileKind::Script);
        } catch (const VbError& error) {
            // A script that was not written must not be taken for one that was.
            reportWriteFailure(error);
            return;
        }
        MsgBox("Your batch file is ready.  Double click:\r" + path + "\rto play your game.", vbOKOnly);
    } catch (const std::exception&) {
        // Any other failure ends the command without a word.
    }
}

} // namespace kw
