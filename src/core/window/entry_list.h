#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/shared_text.h"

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

private:
    struct Slot {
        uint32_t offset; // into the shared bytes, or past their end into the list's own
        uint32_t length : 31;
        uint32_t selected : 1;
    };

public:
    // Walks the slots with the buffers' addresses at hand, so that a pass reads each entry with a
    // load and a choice of buffer instead of finding the buffers again for every entry. Like a
    // vector's, it is invalidated by any change of the list.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Entry;

        const_iterator() = default;
        Entry operator*() const { return {textOf(*slot_, shared_, sharedSize_, own_), slot_->selected != 0}; }
        const_iterator& operator++()
        {
            ++slot_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++slot_;
            return old;
        }
        bool operator==(const const_iterator& other) const { return slot_ == other.slot_; }

    private:
        friend class EntryList;
        const_iterator(const Slot* slot, const char* shared, size_t sharedSize, const char* own)
            : slot_(slot), shared_(shared), own_(own), sharedSize_(sharedSize)
        {}

        const Slot* slot_ = nullptr;
        const char* shared_ = nullptr;
        const char* own_ = nullptr;
        size_t sharedSize_ = 0;
    };

    EntryList() = default;
    // A list whose entries will be texts inside these bytes (appendShared).
    explicit EntryList(SharedText shared) : shared_(std::move(shared)) {}

    size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }
    Entry operator[](size_t index) const { return {text(index), slots_[index].selected != 0}; }
    std::string_view text(size_t index) const { return textOf(slots_[index], sharedData(), sharedSize(), own_.data()); }
    bool selected(size_t index) const { return slots_[index].selected != 0; }
    size_t selectedCount() const { return selectedCount_; }
    // True when an entry's text is this one: one pass, each entry passed over on its length or its
    // last bytes where it can be.
    bool contains(std::string_view text) const;
    // Calls visit with the text of each selected entry, in order; the others' texts are not read.
    template <typename Visit>
    void forEachSelected(Visit&& visit) const
    {
        const char* shared = sharedData();
        const size_t sharedBytes = sharedSize();
        const char* own = own_.data();
        for (const Slot& slot : slots_) {
            if (slot.selected != 0)
                visit(textOf(slot, shared, sharedBytes, own));
        }
    }
    const_iterator begin() const { return {slots_.data(), sharedData(), sharedSize(), own_.data()}; }
    const_iterator end() const { return {slots_.data() + slots_.size(), nullptr, 0, nullptr}; }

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
    // Exchanges each selected entry with the one before it, from the second entry to the last, in
    // one pass; the number of exchanges.
    size_t moveSelectedUp();
    // Exchanges each selected entry with the one after it, from the last but one to the first.
    size_t moveSelectedDown();
    void erase(size_t index);
    // Removes every selected entry in one pass, keeping the order of the rest; the number removed.
    size_t removeSelected();
    void clear();

private:
    static std::string_view textOf(const Slot& slot, const char* shared, size_t sharedSize, const char* own)
    {
        const char* start = slot.offset < sharedSize ? shared + slot.offset : own + (slot.offset - sharedSize);
        return {start, slot.length};
    }
    const char* sharedData() const { return shared_.bytes.get(); }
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
