#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "entry_list.h"

namespace kw {

// Lists, counts and positions are 16-bit signed, so a list holds at most this many entries.
inline constexpr int kMaxListEntries = 32767;

struct Label {
    std::string Caption;
};

struct TextBox {
    std::string Text;
    int SelStart = 0;
    int SelLength = 0;
    std::string ToolTipText;
};

// A list with extended multiple selection: each entry is a text and a selected flag that belongs to it,
// kept compact (see EntryList); List and entries() read the texts where they lie, without a copy.
class ListBox {
public:
    using Entry = EntryList::Entry;
    using Entries = EntryList;

    int16_t ListCount() const { return static_cast<int16_t>(entries_.size()); }
    std::string_view List(int index) const { return entries_.text(checked(index)); }
    void setList(int index, std::string_view text);
    bool Selected(int index) const { return entries_.selected(checked(index)); }
    void setSelected(int index, bool selected);
    int SelCount() const { return static_cast<int>(entries_.selectedCount()); }

    // Appends a new, unselected entry; a full list is a failure of the step that adds.
    void AddItem(std::string_view text);
    void RemoveItem(int index);
    void Clear();
    // Replaces every entry at once, as Clear and then AddItem for each would.
    void assign(Entries entries);

    // Removes every selected entry in one pass, keeping the order of the rest.
    void removeSelected();
    // Moves the selected entries one place towards the start (Up) or the end (Down) in one pass:
    // each selected entry, from the second to the last (Up) or from the last but one to the first
    // (Down), is exchanged with its neighbour, text and flag together.
    void moveSelectedUp();
    void moveSelectedDown();

    const Entries& entries() const { return entries_; }

    std::string ToolTipText = "No files selected";

    // Bumped by every change of the entries (contentRevision) or of any flag (selectionRevision),
    // so that a view refreshes only what changed.
    uint64_t contentRevision() const { return contentRevision_; }
    uint64_t selectionRevision() const { return selectionRevision_; }

private:
    size_t checked(int index) const;

    Entries entries_;
    uint64_t contentRevision_ = 0;
    uint64_t selectionRevision_ = 0;
};

// A list of texts with one selected entry or none. Setting the selection raises Click at once,
// nested, before the setter returns; the user choosing an entry goes through the same setter.
class ComboBox {
public:
    int16_t ListCount() const { return static_cast<int16_t>(items_.size()); }
    // The text at an index; an index that names no entry gives empty text.
    std::string List(int index) const;
    void setList(int index, std::string text);
    void AddItem(std::string text);
    void RemoveItem(int index);
    void Clear();
    // Replaces every entry at once, as Clear and then AddItem for each would.
    void assign(std::vector<std::string> items);

    int16_t ListIndex() const { return listIndex_; }
    // -1 selects nothing; an index outside -1..ListCount()-1 is invalid (error 380).
    void setListIndex(int index);
    // The same without raising Click, for code that moves the selection but must not switch;
    // Click itself is never touched, so no failure can leave the list without it.
    void selectWithoutClick(int index);
    // The selected entry's text, or empty text when nothing is selected.
    std::string Text() const { return List(listIndex_); }

    const std::vector<std::string>& items() const { return items_; }
    // Bumped by every change of the entries, so that a view refreshes only when they changed.
    uint64_t revision() const { return revision_; }

    std::function<void()> Click;

private:
    std::vector<std::string> items_;
    uint64_t revision_ = 0;
    int16_t listIndex_ = -1;
};

// The filter loader starts with, and the one the executable picker sets.
inline constexpr const char* kExeFilter = "EXE Files (.exe)|*.exe|Batch files (.bat)|*.bat";

// The window's one file dialog object: its properties keep their values from one use to the next.
struct CommonDialog {
    std::string FileName;
    // Every file a confirmed dialog handed over, in its order: several where it was shown for
    // several, otherwise FileName alone. FileName is the first.
    std::vector<std::string> FileNames;
    std::string FileTitle;
    std::string DialogTitle;
    std::string Filter = kExeFilter;
    std::string InitDir;
    // The extension, without its dot, that a Save dialog adds to a name typed without one.
    std::string DefaultExt;
    int Flags = 0;
    int FilterIndex = 1;
};

enum DialogFlags : int {
    cdlOverwritePrompt = 2,
    cdlHideReadOnly = 4,
    cdlNoChangeDir = 8,
    cdlShowHelp = 16,
    cdlFileMustExist = 4096,
};
// The combinations the commands set: the pickers and Add, Save to Batch, New's project file.
static_assert((cdlFileMustExist | cdlHideReadOnly) == 4100);
static_assert((cdlOverwritePrompt | cdlHideReadOnly) == 6);
static_assert((cdlHideReadOnly | cdlNoChangeDir | cdlShowHelp) == 28);

} // namespace kw
