/*
 * Keeps the state of a list box and a combo box, checking what callers pass before anything
 * changes. ListBox leaves its entries to EntryList, which tests no index itself, and uses what
 * EntryList reports back to decide which revision counter to raise. ComboBox owns its strings and
 * keeps the selected index on the same entry, or on none, as they change.
 */
#include "controls.h"

#include <algorithm>
#include <utility>

#include "base/errors.h"

namespace kw {

size_t ListBox::checked(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= entries_.size())
        throw VbError(errInvalidArrayIndex, "Invalid property array index");
    return static_cast<size_t>(index);
}

void ListBox::setList(int index, std::string_view text)
{
    entries_.setText(checked(index), text);
    ++contentRevision_;
}

void ListBox::setSelected(int index, bool selected)
{
    if (entries_.setSelected(checked(index), selected))
        ++selectionRevision_;
}

void ListBox::AddItem(std::string_view text)
{
    // ListCount casts the size to int16_t: one entry more than 32,767 would read as -32,768.
    if (entries_.size() >= static_cast<size_t>(kMaxListEntries))
        throw VbError(errTooManyEntries, "The list is full (32,767 entries).");
    entries_.push_back(text);
    ++contentRevision_;
}

void ListBox::RemoveItem(int index)
{
    // The flag is read before the erase, after which this index names the next entry or none.
    const bool wasSelected = entries_.selected(checked(index));
    entries_.erase(static_cast<size_t>(index));
    ++contentRevision_;
    if (wasSelected)
        ++selectionRevision_;
}

void ListBox::Clear()
{
    entries_.clear();
    ++contentRevision_;
    ++selectionRevision_;
}

void ListBox::assign(Entries entries)
{
    if (entries.size() > static_cast<size_t>(kMaxListEntries))
        throw VbError(errTooManyEntries, "The list is full (32,767 entries).");
    entries_ = std::move(entries);
    ++contentRevision_;
    ++selectionRevision_;
}

void ListBox::removeSelected()
{
    if (entries_.removeSelected() == 0)
        return;
    ++contentRevision_;
    ++selectionRevision_;
}

void ListBox::moveSelectedUp()
{
    // A, B, C with B and C selected becomes B, C, A; when only the first entry is selected nothing
    // moves, so neither counter rises.
    if (entries_.moveSelectedUp() == 0)
        return;
    ++contentRevision_;
    ++selectionRevision_;
}

void ListBox::moveSelectedDown()
{
    if (entries_.moveSelectedDown() == 0)
        return;
    ++contentRevision_;
    ++selectionRevision_;
}

std::string ComboBox::List(int index) const
{
    // Text passes -1 when nothing is selected, so this gives empty text rather than throwing.
    if (index < 0 || static_cast<size_t>(index) >= items_.size())
        return {};
    return items_[static_cast<size_t>(index)];
}

void ComboBox::setList(int index, std::string text)
{
    if (index < 0 || static_cast<size_t>(index) >= items_.size())
        throw VbError(errInvalidArrayIndex, "Invalid property array index");
    items_[static_cast<size_t>(index)] = std::move(text);
    ++revision_;
}

void ComboBox::AddItem(std::string text)
{
    if (items_.size() >= static_cast<size_t>(kMaxListEntries))
        throw VbError(errTooManyEntries, "The project list is full (32,767 projects).");
    items_.push_back(std::move(text));
    ++revision_;
}

void ComboBox::RemoveItem(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= items_.size())
        throw VbError(errInvalidArrayIndex, "Invalid property array index");
    items_.erase(items_.begin() + index);
    ++revision_;
    // With entry 3 selected, removing 1 makes it 2, removing 3 makes it -1 and removing 5 changes
    // nothing; Click is not raised.
    if (listIndex_ == index)
        listIndex_ = -1;
    else if (listIndex_ > index)
        --listIndex_;
}

void ComboBox::Clear()
{
    items_.clear();
    ++revision_;
    listIndex_ = -1;
}

void ComboBox::assign(std::vector<std::string> items)
{
    if (items.size() > static_cast<size_t>(kMaxListEntries))
        throw VbError(errTooManyEntries, "The project list is full (32,767 projects).");
    items_ = std::move(items);
    ++revision_;
    listIndex_ = -1;
}

void ComboBox::setListIndex(int index)
{
    // The index is stored first, so a Click handler reads the new one; an invalid index throws
    // before Click.
    selectWithoutClick(index);
    if (Click)
        Click();
}

void ComboBox::selectWithoutClick(int index)
{
    // The size is cast to int because comparing -1 with a size_t would turn it into a huge number
    // and refuse it.
    if (index < -1 || index >= static_cast<int>(items_.size()))
        throw VbError(errInvalidProperty, "Invalid property value");
    listIndex_ = static_cast<int16_t>(index);
}

} // namespace kw
