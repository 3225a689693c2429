#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared_text.h"

namespace kw {

// The entries of a file list, compact: eight bytes an entry (where its text lies, its length and
// its selected flag) and the texts in shared buffers, so that a list of 32,767 entries costs two
// allocations, not one per entry. A list read from a file keeps the file's bytes and points into
// them; texts added later go into a buffer of the list's own. Texts never change in place: an
// exchange swaps two slots, a removal drops slots.
class EntryList {
public:
    struct Entry {
        std::string_view text;
        bool selected = false;
    };

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Entry;

        const_iterator() = default;
        const_iterator(const EntryList* list, size_t index) : list_(list), index_(index) {}
        Entry operator*() const { return (*list_)[index_]; }
        const_iterator& operator++()
        {
            ++index_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++index_;
            return old;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

    private:
        const EntryList* list_ = nullptr;
        size_t index_ = 0;
    };

    EntryList() = default;
    // A list whose entries will be texts inside these bytes (appendShared).
    explicit EntryList(SharedText shared) : shared_(std::move(shared)) {}

    size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }
    Entry operator[](size_t index) const { return {text(index), slots_[index].selected != 0}; }
    std::string_view text(size_t index) const
    {
        const Slot& slot = slots_[index];
        const size_t shared = sharedSize();
        const char* start = slot.offset < shared ? shared_.bytes.get() + slot.offset : own_.data() + (slot.offset - shared);
        return {start, slot.length};
    }
    bool selected(size_t index) const { return slots_[index].selected != 0; }
    size_t selectedCount() const { return selectedCount_; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, slots_.size()}; }

    // Appends a copy of the text.
    void push_back(std::string_view text, bool selected = false);
    void push_back(const Entry& entry) { push_back(entry.text, entry.selected); }
    // Appends a text that lies inside the shared bytes the list was made with, without a copy.
    void appendShared(std::string_view text);
    void reserve(size_t entries) { slots_.reserve(entries); }

    // True when the flag changed.
    bool setSelected(size_t index, bool selected);
    void setText(size_t index, std::string_view text);
    void swap(size_t a, size_t b) { std::swap(slots_[a], slots_[b]); }
    void erase(size_t index);
    // Removes every selected entry in one pass, keeping the order of the rest; the number removed.
    size_t removeSelected();
    void clear();

private:
    struct Slot {
        uint32_t offset;        // into the shared bytes, or past their end into the list's own
        uint32_t length : 31;
        uint32_t selected : 1;
    };

    size_t sharedSize() const { return shared_.size; }
    Slot ownSlot(std::string_view text, bool selected);
    void dropped(const Slot& slot);
    // Rebuilds the list's own buffer from the texts still in use, once most of it is unused.
    void compactIfWasteful();

    SharedText shared_;
    std::string own_;
    std::vector<Slot> slots_;
    size_t unusedOwn_ = 0;
    size_t selectedCount_ = 0;
};

} // namespace kw
