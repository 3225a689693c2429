// Save to Batch: the saved game, a shell script that starts the port.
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
        if (!isWriteFailure(error))
            throw;
        reportWriteFailure(error);
    }
    // A script without a port would start nothing: the user hears what Play would tell them.
    if (exePath.Text.empty()) {
        showPortNotFound();
        return;
    }

    loader.FileName.clear();
    loader.DialogTitle = "Type a Batch file name";
    loader.Filter = "Batch files (.bat)|*.bat";
    loader.DefaultExt = kBatchExtension;
    loader.Flags = cdlOverwritePrompt | cdlHideReadOnly;
    try {
        ShowSave();
    } catch (const VbError& error) {
        // Cancelled (or abandoned as the session ends): nothing is written and nothing said.
        if (error.number() != errCancel)
            throw;
        return;
    }
    const std::string path = loader.FileName;
    const std::string script = batchScript(exePath.Text, IWAD.Text, wadlist[0], wadlist[1], Text1.Text);
    try {
        replaceFile(path, script, FileKind::Script);
    } catch (const VbError& error) {
        // A script that was not written must not be taken for one that was.
        if (!isWriteFailure(error))
            throw;
        reportWriteFailure(error);
        return;
    }
    MsgBox("Your batch file is ready.  Double click:\r" + path + "\rto play your game.", vbOKOnly);
}

} // namespace kw
