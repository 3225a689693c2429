// Save to Batch: the saved game, a shell script that starts the port.
#include "launch/batch_line.h"
#include "launch/game.h"
#include "storage/text_file.h"
#include "window/form1.h"

namespace kw {
void Form1::batch_click()
{
    // The project save comes before the command's own handling, which would pass over it quietly.
    if (const auto failure = failureOf(isWriteFailure, [this] { SaveProject(); }))
        reportWriteFailure(*failure);
    const Game game = currentGame();
    // A script without a port would start nothing: the user hears what Play would tell them.
    if (game.executable.empty()) {
        showPortNotFound();
        return;
    }

    loader.FileName.clear();
    loader.DialogTitle = "Type a Batch file name";
    loader.Filter = "Batch files (.bat)|*.bat";
    loader.DefaultExt = kBatchExtension;
    loader.Flags = cdlOverwritePrompt | cdlHideReadOnly;
    // Cancelled: nothing is written and nothing said.
    if (failureOf(isCancel, [this] { ShowSave(); }))
        return;
    const std::string path = loader.FileName;
    // A Flatpak port is started as Play starts it, granted the game's files.
    const std::string script = batchScript(sandboxedGameOf(game, {}).value_or(game));
    // A script that was not written must not be taken for one that was.
    if (const auto failure = failureOf(isWriteFailure, [&] { replaceFile(path, script, FileKind::Script); })) {
        reportWriteFailure(*failure);
        return;
    }
    MsgBox("Your batch file is ready.  Double click:\r" + path + "\rto play your game.", vbOKOnly);
}

} // namespace kw
