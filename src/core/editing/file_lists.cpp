// The PWAD and patch lists: Add, Remove, Move Up, Move Down, Clear and the selection summary.
#include "file_lists.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "file_names.h"
#include "window/dialog_rules.h"
#include "window/form1.h"

namespace kw {
namespace {

// The list an event names by its index.
FileList fileListAt(int16_t Index)
{
    if (Index != 0 && Index != 1)
        throw VbError(errInvalidArrayIndex, "Invalid property array index");
    return Index == 0 ? FileList::Pwads : FileList::Patches;
}

// A box stays readable however many files it names: the first few by name, then a count. Appends
// the heading and the files' names, on lines of their own, to the message.
void nameFiles(std::string& message, const std::vector<std::string>& paths, const std::vector<size_t>& files,
               const std::string& heading)
{
    constexpr size_t kNamesShown = 20;
    if (files.empty())
        return;
    if (!message.empty())
        message += '\r';
    message += heading;
    for (size_t i = 0; i < files.size() && i < kNamesShown; ++i)
        message += "\r" + shownPath(paths[files[i]]);
    if (files.size() > kNamesShown)
        message += "\r... and " + std::to_string(files.size() - kNamesShown) + " more.";
}

std::string refusedHeading(NameFault fault)
{
    return std::string("These names hold ") + nameFaultWhat(fault) +
           ", which a project file can't keep. Rename them and add them again:";
}

constexpr const char* kFullHeading = "The list is full (32,767 entries), so these files were not added:";

// The files of one Add dialog, each through the checks one file goes through: a name the project
// file can't keep is refused, a file already listed is not added again, and the rest are appended
// in the dialog's order until the list is full. The refused ones are named in one message; files
// left out of a full list, when several were chosen, in another. True when the user, asked once
// about the files already listed, wants the dialog again.
bool addChosenFiles(Form1& form, FileList which, const std::vector<std::string>& files)
{
    ListBox& list = form.fileList(which);
    std::vector<size_t> refused[2];
    std::vector<size_t> notAdded;
    bool duplicate = false;
    const int16_t before = list.ListCount();
    for (size_t i = 0; i < files.size(); ++i) {
        const NameFault fault = nameFault(files[i]);
        if (fault != NameFault::None) {
            refused[fault == NameFault::NotUtf8 ? 1 : 0].push_back(i);
            continue;
        }
        // Compared with the list as it grows, so a file chosen twice is appended once.
        std::string candidate = storedPath(files[i]);
        if (list.entries().contains(candidate))
            duplicate = true;
        else if (list.ListCount() >= kMaxListEntries)
            notAdded.push_back(i);
        else
            list.AddItem(std::move(candidate));
    }
    if (list.ListCount() != before)
        form.rebuildSummary(which);

    if (refused[0].size() + refused[1].size() == 1) {
        isStorablePath(form, files[refused[0].empty() ? refused[1].front() : refused[0].front()]);
    } else if (!refused[0].empty() || !refused[1].empty()) {
        std::string message;
        nameFiles(message, files, refused[0], refusedHeading(NameFault::LineBreakOrQuote));
        nameFiles(message, files, refused[1], refusedHeading(NameFault::NotUtf8));
        form.MsgBox(message, vbCritical);
    }
    // A full list ends Add: one file chosen, quietly as ever; of several, the user learns which.
    if (!notAdded.empty()) {
        if (files.size() > 1) {
            std::string message;
            nameFiles(message, files, notAdded, kFullHeading);
            form.MsgBox(message);
        }
        return false;
    }
    return duplicate &&
           form.MsgBox("You've already selected that file!\rDid you mean another file?", vbYesNo | vbQuestion) == vbYes;
}

// Remove and the moves: the change to the selected entries of the list the event names, then its
// summary again. With none selected the user is told so, and nothing changes.
void changeSelectedEntries(Form1& form, int16_t Index, void (ListBox::*change)())
{
    const FileList which = fileListAt(Index);
    ListBox& list = form.fileList(which);
    if (list.SelCount() == 0) {
        form.MsgBox("Select a file first.");
        return;
    }
    (list.*change)();
    form.rebuildSummary(which);
}

} // namespace

void Form1::Command5_Click(int16_t Index)
{
    const FileList which = fileListAt(Index);
    if (which == FileList::Pwads) {
        loader.Filter = "WAD files (.wad)|*.wad|All files (*.*)|*.*";
        loader.DialogTitle = "Set PWAD/additional file for the game";
    } else {
        loader.Filter = "DeHackEd Files (*.deh, *.bex)|*.deh;*.bex";
        loader.DialogTitle = "Set the DeHackEd Patch for the game";
    }
    for (;;) {
        loader.FileName.clear();
        loader.Flags = cdlFileMustExist | cdlHideReadOnly;
        DialogStart start = dialogStart(loader, workingDirectory);
        start.severalFiles = true;
        // A cancel: the command ends quietly with the list as it was.
        if (failureOf(isCancel, [this, &start] { ShowOpen(start); }))
            return;
        if (!addChosenFiles(*this, which, loader.FileNames))
            return;
    }
}

void Form1::Command4_Click(int16_t Index)
{
    // One pass gives what removing one selected entry at a time from the top gives.
    changeSelectedEntries(*this, Index, &ListBox::removeSelected);
}

void Form1::Command2_Click(int16_t Index)
{
    changeSelectedEntries(*this, Index, &ListBox::moveSelectedUp);
}

void Form1::Command3_Click(int16_t Index)
{
    changeSelectedEntries(*this, Index, &ListBox::moveSelectedDown);
}

void Form1::Command6_Click(int16_t Index)
{
    const FileList which = fileListAt(Index);
    ListBox& list = fileList(which);
    if (list.ListCount() == 0)
        return;
    if (MsgBox("Are you sure?", vbYesNo) != vbYes)
        return;
    list.Clear();
    rebuildSummary(which);
}

void Form1::wadlist_Click(int16_t Index)
{
    rebuildSummary(fileListAt(Index));
}

void Form1::rebuildSummary(FileList which)
{
    ListBox& list = fileList(which);
    // Built in place, so that rebuilding a long summary reuses its memory instead of asking anew.
    std::string& summary = list.ToolTipText;
    summary.assign("File(s): ");
    const size_t heading = summary.size();
    list.entries().forEachSelected([&summary](std::string_view text) {
        summary += ' ';
        summary += FileNameOfPath(text);
    });
    if (summary.size() == heading)
        summary.assign("No files selected");
}

std::string_view Form1::FileNameOfPath(std::string_view text)
{
    std::string_view part = nameOfPath(text);
    if (part.size() == text.size()) { // no folder
        // Only a hand-edited project file gives such an entry: show it without its quotes.
        if (!part.empty() && part.front() == '"')
            part.remove_prefix(1);
        if (!part.empty() && part.back() == '"')
            part.remove_suffix(1);
        return part;
    }
    if (!part.empty())
        part.remove_suffix(1); // in a stored path, the closing quote
    return part;
}

void dropFiles(Form1& form, int16_t Index, const std::vector<std::string>& paths)
{
    const FileList which = fileListAt(Index);
    ListBox& list = form.fileList(which);
    // What Add's dialog would refuse is skipped: names a project can't keep, names that are gone
    // and folders. The rest are candidates.
    std::vector<size_t> breaksOrQuotes;
    std::vector<size_t> notUtf8;
    std::vector<size_t> missing;
    std::vector<size_t> folders;
    std::vector<size_t> files;
    files.reserve(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        const NameFault fault = nameFault(paths[i]);
        struct stat st {};
        if (fault == NameFault::LineBreakOrQuote)
            breaksOrQuotes.push_back(i);
        else if (fault == NameFault::NotUtf8)
            notUtf8.push_back(i);
        else if (::stat(paths[i].c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
            missing.push_back(i);
        else if (S_ISDIR(st.st_mode))
            folders.push_back(i);
        else
            files.push_back(i);
    }
    std::vector<std::string> candidates;
    candidates.reserve(files.size());
    for (const size_t i : files)
        candidates.push_back(storedPath(paths[i]));

    // The set's views stay valid because nothing is appended before the last look-up.
    std::unordered_set<std::string_view> present;
    present.reserve(list.entries().size() + candidates.size());
    for (const auto& entry : list.entries())
        present.insert(entry.text);

    const size_t room = static_cast<size_t>(kMaxListEntries - list.ListCount());
    std::vector<size_t> accepted;
    std::vector<size_t> duplicates;
    std::vector<size_t> notAdded;
    for (size_t c = 0; c < candidates.size(); ++c) {
        if (accepted.size() >= room)
            (present.contains(candidates[c]) ? duplicates : notAdded).push_back(files[c]);
        else if (present.insert(candidates[c]).second)
            accepted.push_back(c);
        else
            duplicates.push_back(files[c]);
    }
    for (const size_t c : accepted)
        list.AddItem(std::move(candidates[c]));
    form.rebuildSummary(which);

    std::string message;
    nameFiles(message, paths, breaksOrQuotes, refusedHeading(NameFault::LineBreakOrQuote));
    nameFiles(message, paths, notUtf8, refusedHeading(NameFault::NotUtf8));
    nameFiles(message, paths, missing, "These files no longer exist, so they were not added:");
    nameFiles(message, paths, folders, "These are folders, not files, so they were not added:");
    const bool critical = !message.empty();
    nameFiles(message, paths, duplicates, "You've already selected these files, so they were not added again:");
    nameFiles(message, paths, notAdded, kFullHeading);
    if (!message.empty())
        form.MsgBox(message, critical ? vbCritical : vbOKOnly);
}

} // namespace kw
