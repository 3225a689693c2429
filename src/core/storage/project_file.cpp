// Project files: their text read and written, and SaveProject and LoadProject.
#include "project_file.h"

#include <algorithm>
#include <new>

#include "own_files.h"
#include "startup_files.h"
#include "text_file.h"
#include "window/form1.h"

namespace kw {
namespace {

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

// Appends an entry, a line of the text the list was made with, unless the list is full; false when it is.
bool append(ListBox::Entries& list, std::string_view line)
{
    if (list.size() >= static_cast<size_t>(kMaxListEntries))
        return false;
    list.appendShared(line);
    return true;
}

} // namespace

ProjectSettings parseProjectFile(std::string text)
{
    return parseProjectFile(SharedText::of(std::move(text)));
}

ProjectSettings parseProjectFile(const SharedText& bytes)
{
    ProjectSettings project {.parameters = {},
                             .executable = {},
                             .iwad = {},
                             .patches = ListBox::Entries(bytes),
                             .pwads = ListBox::Entries(bytes),
                             .fault = ProjectFault::None};
    // Room for as many entries as the text could hold: pages that are never filled cost nothing,
    // and the lists never move while they grow.
    const size_t most = std::min(bytes.size / 2, static_cast<size_t>(kMaxListEntries));
    project.patches.reserve(most);
    project.pwads.reserve(most);
    Section section = Section::Version;
    LineReader reader(bytes.view());
    std::string_view line;
    while (project.fault == ProjectFault::None && reader.next(line)) {
        if (!line.empty() && line.front() == ';')
            continue;
        switch (section) {
        case Section::Version:
            if (line != kFormatVersionLine)
                project.fault = ProjectFault::OtherVersion;
            section = Section::Parameters;
            break;
        case Section::Parameters:
            project.parameters = line;
            section = Section::Executable;
            break;
        case Section::Executable:
            project.executable = line;
            section = Section::Iwad;
            break;
        case Section::Iwad:
            project.iwad = line;
            section = Section::Patches;
            break;
        case Section::Patches:
            if (line.substr(0, 3) == "end")
                section = Section::Pwads;
            else if (!append(project.patches, line))
                project.fault = ProjectFault::ListFull;
            break;
        case Section::Pwads:
            if (!line.empty() && !append(project.pwads, line))
                project.fault = ProjectFault::ListFull;
            break;
        }
    }
    // A list without entries does not hold on to the text.
    for (ListBox::Entries* list : {&project.patches, &project.pwads}) {
        if (list->empty())
            list->clear();
    }
    return project;
}

std::string projectFileText(const ProjectFileValues& project)
{
    const std::string modified = ";Last modified " + std::string(project.modified);
    std::string parameters;
    return linesText([&](auto line) {
        line(modified);
        line(kFormatVersionLine);
        line(";The way the comments are arranged show EXACTLY");
        line(";how the entries must be in order for Kestrune Wadbrook");
        line(";to read them correctly.");
        line(";Additional Parameters");
        line(parametersLine(project.parameters, parameters));
        line(";Doom executable");
        line(project.executable);
        line(";Current IWAD");
        line(project.iwad);
        line(";The DeHackEd/BEX Patches (followed by a null character on a seperate line)");
        for (const auto& e : project.patches)
            line(e.text);
        line("end");
        line(";Other PWads");
        line(";This list can be as long as one wants.");
        for (const auto& e : project.pwads)
            line(e.text);
    });
}

void Form1::SaveProject()
{
    // No project is current: there is nothing to save.
    if (CurrentProject < 0 || CurrentProject >= Combo2.ListCount())
        return;
    const std::string name = Combo2.List(CurrentProject);
    // A project without a file name, or one that names no project file (a hand-edited launch.ini),
    // would lose its settings unseen, or write over one of the program's own files.
    if (const std::string fault = projectFileNameFault(ProgramDirectory(), name, system_.ExecutablePath());
        !fault.empty())
        throw VbError(errNotAProjectFile, fault, programFile(name));
    const std::string modified = system_.Now();
    const std::string out = projectFileText({.modified = modified,
                                             .parameters = Text1.Text,
                                             .executable = exePath.Text,
                                             .iwad = IWAD.Text,
                                             .patches = wadlist[1].entries(),
                                             .pwads = wadlist[0].entries()});

    const std::string path = programFile(name);
    if (damagedProjectFile_ == name) {
        // The file holds what the window doesn't show: it is not written over until its copy
        // exists, and the mark stays so that every later save point tries the copy again.
        if (const auto failure = failureOf(isSystemFailure, [&] { keepBackup(path); }))
            throw VbError(failure->number(),
                          "It holds settings the window doesn't show, and I couldn't keep a copy of it first: " +
                              failure->reason(),
                          path, FileLeft::Unchanged, failure->systemError());
        damagedProjectFile_.clear();
    }
    replaceFile(path, out);
}

void Form1::keepCopyBeforeSaving(const std::string& name)
{
    damagedProjectFile_ = name;
}

void Form1::LoadProject()
{
    loadProject(readProjectAt(ProgramDirectory(), Combo2.items(), CurrentProject, system_.ExecutablePath()));
}

void Form1::loadProject(ProjectRead read)
{
    if (read.found == ProjectRead::Found::NoProject)
        return;
    if (read.found == ProjectRead::Found::NotAProjectFile) {
        // Refused unread; SaveProject refuses its name as well, so no save writes over it.
        MsgBox("I had a problem loading the config file you specified.", vbCritical);
        return;
    }
    // Any failure from here on, a fault of the program's own included (memory that ran out), is a
    // failed load of this file: the window stays whole and the file is kept before it is saved over.
    std::string fault;
    try {
        if (read.error)
            std::rethrow_exception(read.error);
        ProjectSettings& project = read.settings;
        // What was read before a fault stays in the window, as the reader left it.
        wadlist[0].assign(std::move(project.pwads));
        wadlist[1].assign(std::move(project.patches));
        Text1.Text = std::move(project.parameters);
        if (project.executable)
            exePath.Text = std::move(*project.executable);
        if (project.iwad)
            IWAD.Text = std::move(*project.iwad);
        if (project.fault == ProjectFault::OtherVersion)
            throw VbError(errInvalidFormat, "The file was written by another version.");
        if (project.fault == ProjectFault::ListFull)
            throw VbError(errTooManyEntries, "The list is full (32,767 entries).");
        rebuildSummary(FileList::Pwads);
        rebuildSummary(FileList::Patches);
        return;
    } catch (const VbError& error) {
        if (error.number() == errFileNotFound)
            return;
        // A settings file that can't be read is what the load message says; anything else is a fault.
        if (!isReadFailure(error))
            fault = error.reason();
    } catch (const SessionEnded&) {
        // The end of the session is no failed load: it ends the command that loads.
        throw;
    } catch (const std::bad_alloc&) {
        fault = "There was not enough memory to read it.";
    } catch (const std::exception& error) {
        fault = error.what();
    }
    keepCopyBeforeSaving(read.name);
    rebuildSummary(FileList::Pwads);
    rebuildSummary(FileList::Patches);
    const std::string message = "I had a problem loading the config file you specified.";
    MsgBox(fault.empty() ? message : message + "\r" + fault, vbCritical);
}

} // namespace kw
