// launch.ini: its text read and written, start-up (the Load event) and the closing procedure SaveSettings.
#include <unistd.h>

#include <algorithm>
#include <future>

#include <sys/stat.h>

#include <utility>

#include "launch/response_file.h"
#include "padded_number.h"
#include "registry.h"
#include "startup_files.h"
#include "text_file.h"
#include "window/form1.h"

namespace kw {

ProjectList parseProjectList(std::string_view text)
{
    ProjectList list;
    LineReader reader(text);
    std::string_view line;
    if (!reader.next(line) || !(list.selected = parsePaddedNumber(line)))
        return list;
    std::optional<int16_t> count;
    if (!reader.next(line) || !(count = parsePaddedNumber(line)))
        return list;
    list.counted = true;
    const size_t pairs = *count > 0 ? static_cast<size_t>(*count) : 0;
    std::string_view name;
    std::string_view fileName;
    while (list.names.size() < pairs) {
        if (!reader.next(name) || !reader.next(fileName))
            return list;
        list.names.emplace_back(name);
        list.files.emplace_back(fileName);
    }
    list.complete = true;
    return list;
}

std::string projectListText(int selected, const std::vector<std::string>& names, const std::vector<std::string>& files)
{
    const std::string index = paddedNumber(selected);
    const std::string count = paddedNumber(static_cast<int>(names.size()));
    std::string flat;
    std::string out;
    const auto line = [&out](std::string_view text) {
        out += text;
        out += kLineEnd;
    };
    line(index);
    line(count);
    for (size_t i = 0; i < names.size(); ++i) {
        // A name pasted with line breaks into the name box would otherwise become two lines.
        line(oneLine(names[i], flat));
        // A project without a file name is written with an empty one, as Combo2.List gives it.
        line(i < files.size() ? std::string_view(files[i]) : std::string_view());
    }
    return out;
}

void Form1::Form_Load()
{
    Form_Load(std::async(std::launch::deferred,
                         [this] { return readStartup(ProgramDirectory(), system_.ExecutablePath()); }));
}

void Form1::Form_Load(std::future<StartupRead> read)
{
    NewLine = "\r\n";
    Loading = true;
    // However start-up ends, a fault of the program included: a pick afterwards must switch.
    struct Loaded {
        bool& loading;
        ~Loaded() { loading = false; }
    } loaded {Loading};
    bool listReplaced = false;
    try {
        // A launch.ini that could not be read throws here, where reading it would have thrown.
        StartupRead files = read.get();
        ProjectList& list = files.list;
        if (!list.selected)
            throw VbError(errInvalidFormat, "The first number line holds no number in range.");
        CurrentProject = *list.selected;
        if (!list.counted)
            throw VbError(errInvalidFormat, "The second number line holds no number in range.");
        Combo1.assign(std::move(list.names));
        Combo2.assign(std::move(list.files));
        listReplaced = true;
        if (!list.complete)
            throw VbError(errInvalidFormat, "The file ends before its last project.");
        Combo1.setListIndex(CurrentProject);
        // The project this list selects, read by the rule of every load.
        loadProject(std::move(files.project));
        Label2.Caption = currentHeading();
    } catch (const VbError& error) {
        // A file that can't be read or doesn't read as a project list, or whose selection lies
        // outside its list, gives way to the built-in list.
        if (!isReadFailure(error) && error.number() != errInvalidProperty)
            throw;
        if (listReplaced) {
            // Nothing is selected: no later switch may rename or save over a project the user never chose.
            CurrentProject = -1;
            Label2.Caption = currentHeading();
        } else {
            // The built-in project is current and selected, so the list records it and the next
            // start loads what this run saves. Nothing is loaded, and no switch is raised.
            CurrentProject = 0;
            Combo1.selectWithoutClick(0);
            // The built-in project's file was never loaded, so the window's empty settings must not
            // replace it unkept.
            keepCopyBeforeSaving(Combo2.List(0));
        }
        // The user's file, which start-up could not read, is kept before it is written over.
        registryToKeep_ = true;
        SaveSettings(ProjectSave::Skip);
    }
}

void Form1::writeRegistry()
{
    const std::string path = programFile(kRegistryFileName);
    const std::string text = projectListText(Combo1.ListIndex(), Combo1.items(), Combo2.items());
    if (registryToKeep_) {
        keepRegistryCopy(path, text);
        registryToKeep_ = false;
    }
    replaceFile(path, text);
}

void Form1::keepRegistryCopy(const std::string& path, const std::string& text)
{
    // Missing (the first start): nothing to keep. Not a file (a folder there): the write names it.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const auto failure = failureOf(isSystemFailure, [&] {
        // Read only when it may hold the text: a file of another size does not.
        if (static_cast<size_t>(st.st_size) != text.size() || readFile(path) != text)
            keepBackup(path);
    });
    // The list is not written over without its copy: it stays as it is, and is named.
    if (failure)
        throw VbError(failure->number(),
                      "It could not be read as a project list, and I couldn't keep a copy of it: " + failure->reason(),
                      path, FileLeft::Unchanged, failure->systemError());
}

bool Form1::SaveSettings(ProjectSave projectSave)
{
    std::vector<VbError> failures;
    bool projectSaved = true;
    if (auto failure = failureOf(isWriteFailure, [this] { writeRegistry(); }))
        failures.push_back(std::move(*failure));
    const bool listSaved = failures.empty();
    if (projectSave == ProjectSave::Always || (projectSave == ProjectSave::IfListSaved && listSaved)) {
        if (auto failure = failureOf(isWriteFailure, [this] { SaveProject(); })) {
            // A project with no file name, or one that names one of the program's own files, can never
            // be saved: a switch that stayed on it would keep the user there for good, so it counts
            // as nothing to keep.
            projectSaved = failure->number() == errNotAProjectFile;
            failures.push_back(std::move(*failure));
        }
        deleteLeftoverResponseFile();
    }
    reportWriteFailures(failures);
    return projectSaved;
}

void Form1::removeLeftoverTemporaryFiles()
{
    std::vector<std::string> names {kRegistryFileName, kResponseFileName};
    for (const std::string& name : Combo2.items()) {
        if (!name.empty())
            names.push_back(name);
    }
    removeReplaceLeftovers(ProgramDirectory(), names);
}

void Form1::deleteLeftoverResponseFile()
{
    // The closing procedure was written for a file system that ignores letter case, where it
    // deletes the file Play wrote under any spelling of its name: here the name is matched the same way.
    const std::string found = findIgnoringCase(workingDirectory, kResponseFileName);
    if (found.empty())
        return;
    // A port that Play started may not have read its response file yet.
    const bool read =
        std::none_of(portsReading_.begin(), portsReading_.end(), [this](long id) { return system_.IsRunning(id); });
    if (!read && isSameFile(found, responseFileWritten_))
        return;
    ::unlink(found.c_str());
}

} // namespace kw
