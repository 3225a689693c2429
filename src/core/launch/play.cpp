// Play: the response file and the start of the port.
#include "batch_line.h"
#include "command_line.h"
#include "port_table.h"
#include "response_file.h"
#include "storage/text_file.h"
#include "window/form1.h"

namespace kw {

// Every failure ends Play at once; none passes without a word, and the port never starts on a
// project or response file that could not be written.
void Form1::play_click()
{
    const std::string responseFile = programFile(kResponseFileName);
    try {
        SaveProject();
        replaceFile(responseFile, responseFileText(IWAD.Text, wadlist[0], wadlist[1], Text1.Text));
    } catch (const VbError& error) {
        if (!isWriteFailure(error))
            throw;
        reportWriteFailure(error);
        return;
    }

    ProcessStart start = portStart(exePath.Text, responseFile);
    // The ports that lose files from the response file get the saved script's words instead.
    if (takesArgumentList(system_, start.program, workingDirectory)) {
        std::vector<std::string> words = batchArguments(exePath.Text, IWAD.Text, wadlist[0], wadlist[1], Text1.Text);
        start.program = words.empty() ? std::string() : std::move(words.front());
        if (!words.empty())
            words.erase(words.begin());
        start.arguments = std::move(words);
    }
    start.workingDirectory = workingDirectory;
    long processId = 0;
    try {
        checkProgramPath(exePath.Text);
        processId = system_.Shell(start);
    } catch (const VbError& error) {
        // The system's reasons, and a path that would start another program.
        if (!isSystemFailure(error) && error.number() != errInvalidProperty)
            throw;
        if (error.number() == errFileNotFound) {
            showPortNotFound();
        } else if (error.number() == errArgumentsTooLong) {
            const long files = (IWAD.Text.empty() ? 0 : 1) + wadlist[0].ListCount() + wadlist[1].ListCount();
            MsgBox(std::string(nameOfPath(start.program)) + " gets the project's files on its command line, and " +
                       std::to_string(files) + " files are more than the system allows there.\r" +
                       "Nothing was started: remove some PWADs or patches to play.",
                   vbCritical);
        } else {
            MsgBox("I couldn't start the Doom executable.\r" +
                       (error.path().empty() ? std::string() : error.path() + "\r") + error.reason(),
                   vbCritical);
        }
        return;
    }

    // Closing keeps the response file while this port may still read it.
    rememberPort(processId, responseFile);
    SaveSettings(ProjectSave::IfListSaved);
}

void Form1::showPortNotFound()
{
    MsgBox("I couldn't find the Doom executable.\rTry using the browse button to find it.");
}

} // namespace kw
