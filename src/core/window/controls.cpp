#include "controls.h"

#include <algorithm>
#include <utility>

#include "errors.h"

namespace kw {

size_t ListBox::checked(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= entries_.size())
        throw VbError(errInvalidArrayIndex, "Invalid property array index");
    return static_cast<size_t>(index);
}

void ListBox::setList(int index, std::string text)
{
    entries_[checked(index)].text = std::move(text);
    ++contentRevision_;
}

void ListBox::setSelected(int index, bool selected)
{
    Entry& entry = entries_[checked(index)];
    if (entry.selected != selected) {
        entry.selected = selected;
        ++selectionRevision_;
    }
}

int ListBox::SelCount() const
{
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.selected; }));
}

void ListBox::AddItem(std::string text)
{
    if (entries_.size() >= static_cast<size_t>(kMaxListEntries))
        throw VbError(errTooManyEntries, "The list is full (32,767 entries).");
    entries_.push_back({std::move(text), false});
    ++contentRevision_;
}

void ListBox::RemoveItem(int index)
{
    const bool wasSelected = entries_[checked(index)].selected;
    entries_.erase(entries_.begin() + index);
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
    // Swapping texts only trades pointers; a moved-from string would also be written to.
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].selected)
            continue;
        if (kept != i) {
            entries_[kept].text.swap(entries_[i].text);
            entries_[kept].selected = false;
        }
        ++kept;
    }
    if (kept == entries_.size())
        return;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(kept), entries_.end());
    ++contentRevision_;
    ++selectionRevision_;
}

void ListBox::exchange(int a, int b)
{
    std::swap(entries_[checked(a)], entries_[checked(b)]);
    ++contentRevision_;
    ++selectionRevision_;
}

std::string ComboBox::List(int index) const
{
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

void ComboBox::setListIndex(int index)
{
    selectWithoutClick(index);
    if (Click)
        Click();
}

void ComboBox::selectWithoutClick(int index)
{
    if (index < -1 || index >= static_cast<int>(items_.size()))
        throw VbError(errInvalidProperty, "Invalid property value");
    listIndex_ = static_cast<int16_t>(index);
}

} // namespace kw
