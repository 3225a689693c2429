// Project files: SaveProject and LoadProject.
#include "registry.h"
#include "text_file.h"
#include "window/form1.h"

namespace kw {
namespace {

std::string versionLine()
{
    return "Version  " + std::to_string(kVersionMajor) + ". " + std::to_string(kVersionMinor) + ". " +
           std::to_string(kVersionRevision);
}

enum class Section { Version, Parameters, Executable, Iwad, Patches, Pwads };

// The additional parameters as their line in the file. A line that begins with ";" is a comment to
// the reader, so such parameters get one space before them: the port still gets the same words.
// Line breaks pasted into the box become spaces, so no later value moves up a line.
std::string_view parametersLine(std::string_view parameters, std::string& buffer)
{
    const std::string_view line = oneLine(parameters, buffer);
    if (line.empty() || line.front() != ';')
        return line;
    buffer = " " + std::string(line);
    return buffer;
}

} // namespace

void Form1::SaveProject()
{
    // No project is current: there is nothing to save.
    if (CurrentProject < 0 || CurrentProject >= Combo2.ListCount())
        return;
    const std::string name = Combo2.List(CurrentProject);
    // A project without a file name (a hand-edited launch.ini) would lose its settings unseen.
    if (name.empty())
        throw VbError(errNotAProjectFile, "The project has no file name.", programFile(name));
    if (isLaunchersOwnFile(name, system_.ExecutablePath()))
        throw VbError(errNotAProjectFile, "It is one of the launcher's own files, not a project file.",
                      programFile(name));
    const ListBox& patches = wadlist[1];
    const ListBox& pwads = wadlist[0];
    const std::string modified = ";Last modified " + system_.Now();
    const std::string version = versionLine();
    std::string parameters;
    const std::string out = linesText([&](auto line) {
        line(modified);
        line(version);
        line(";The way the comments are arranged show EXACTLY");
        line(";how the entries must be in order for Kestrune Wadbrook");
        line(";to read them correctly.");
        line(";Additional Parameters");
        line(parametersLine(Text1.Text, parameters));
        line(";Doom executable");
        line(exePath.Text);
        line(";Current IWAD");
        line(IWAD.Text);
        line(";The DeHackEd/BEX Patches (followed by a null character on a seperate line)");
        for (const auto& e : patches.entries())
            line(e.text);
        line("end");
        line(";Other PWads");
        line(";This list can be as long as one wants.");
        for (const auto& e : pwads.entries())
            line(e.text);
    });

    const std::string path = programFile(name);
    if (damagedProjectFile_ == name) {
        try {
            keepBackup(path);
            damagedProjectFile_.clear();
        } catch (const VbError& error) {
            // A copy that can't be made never blocks the save; the user hears of it once, and the
            // next save tries the copy again while the file is still there to keep.
            if (!backupFailureShown_) {
                backupFailureShown_ = true;
                MsgBox("I couldn't keep a copy of " + path + " before saving over it.\r" + error.reason(), vbCritical);
            }
        }
    }
    replaceFile(path, out);
    if (damagedProjectFile_ == name)
        damagedProjectFile_.clear();
}

void Form1::keepCopyBeforeSaving(const std::string& name)
{
    damagedProjectFile_ = name;
    backupFailureShown_ = false;
}

void Form1::LoadProject()
{
    // No project is current: nothing to load, like a missing file.
    if (CurrentProject < 0 || CurrentProject >= Combo2.ListCount())
        return;
    const std::string name = Combo2.List(CurrentProject);
    // Without a file name the path is the program directory itself, which can't be opened as a file;
    // one of the program's own files is not a project and is never read as one.
    if (name.empty() || isLaunchersOwnFile(name, system_.ExecutablePath())) {
        MsgBox("I had a problem loading the config file you specified.", vbCritical);
        return;
    }
    try {
        const std::string bytes = readFile(programFile(name));
        wadlist[0].Clear();
        wadlist[1].Clear();
        Text1.Text.clear();
        const std::string version = versionLine();
        Section section = Section::Version;
        LineReader reader(bytes);
        std::string_view line;
        while (reader.next(line)) {
            if (!line.empty() && line.front() == ';')
                continue;
            switch (section) {
            case Section::Version:
                if (line != version)
                    throw VbError(errInvalidFormat, "The file was written by another version.");
                section = Section::Parameters;
                break;
            case Section::Parameters:
                Text1.Text = line;
                section = Section::Executable;
                break;
            case Section::Executable:
                exePath.Text = line;
                section = Section::Iwad;
                break;
            case Section::Iwad:
                IWAD.Text = line;
                section = Section::Patches;
                break;
            case Section::Patches:
                if (line.substr(0, 3) == "end")
                    section = Section::Pwads;
                else
                    wadlist[1].AddItem(std::string(line));
                break;
            case Section::Pwads:
                if (!line.empty())
                    wadlist[0].AddItem(std::string(line));
                break;
            }
        }
    } catch (const VbError& error) {
        if (error.number() == errFileNotFound)
            return;
        keepCopyBeforeSaving(name);
        rebuildSummary(0);
        rebuildSummary(1);
        MsgBox("I had a problem loading the config file you specified.", vbCritical);
        return;
    }
    rebuildSummary(0);
    rebuildSummary(1);
}

} // namespace kw
