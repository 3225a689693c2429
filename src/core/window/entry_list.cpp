#include "entry_list.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace kw {
namespace {

// The list's own buffer is rebuilt once this much of it, and more than half, is no longer used.
constexpr size_t kCompactAbove = size_t {1} << 20;
constexpr size_t kMostOffset = UINT32_MAX;
constexpr size_t kMostLength = (size_t {1} << 31) - 1;

} // namespace

EntryList::Slot EntryList::ownSlot(std::string_view text, bool selected)
{
    const size_t offset = sharedSize() + own_.size();
    if (text.size() > kMostLength || offset + text.size() > kMostOffset)
        throw std::length_error("A file list's texts are too long.");
    own_.append(text);
    return {static_cast<uint32_t>(offset), static_cast<uint32_t>(text.size()), selected ? 1u : 0u};
}

void EntryList::push_back(std::string_view text, bool selected)
{
    const Slot slot = ownSlot(text, selected);
    try {
        slots_.push_back(slot);
    } catch (...) {
        // The text stays in the buffer unused; the list is as it was.
        unusedOwn_ += text.size();
        throw;
    }
    if (selected)
        ++selectedCount_;
}

void EntryList::appendShared(std::string_view text)
{
    const size_t offset = static_cast<size_t>(text.data() - shared_.bytes.get());
    slots_.push_back({static_cast<uint32_t>(offset), static_cast<uint32_t>(text.size()), 0u});
}

bool EntryList::contains(std::string_view text) const
{
    // The texts of a list mostly share their beginnings (a file list's, their folders), so where
    // two of the same length differ, it is most often near the end: the last eight bytes are
    // compared first, and most entries are passed over without a full comparison.
    constexpr size_t kEnd = sizeof(uint64_t);
    uint64_t end = 0;
    if (text.size() >= kEnd)
        std::memcpy(&end, text.data() + text.size() - kEnd, kEnd);
    const char* shared = sharedData();
    const size_t sharedBytes = sharedSize();
    const char* own = own_.data();
    for (const Slot& slot : slots_) {
        if (slot.length != text.size())
            continue;
        const std::string_view entry = textOf(slot, shared, sharedBytes, own);
        if (text.size() >= kEnd) {
            uint64_t entryEnd = 0;
            std::memcpy(&entryEnd, entry.data() + entry.size() - kEnd, kEnd);
            if (entryEnd != end)
                continue;
        }
        if (entry == text)
            return true;
    }
    return false;
}

bool EntryList::setSelected(size_t index, bool selected)
{
    Slot& slot = slots_[index];
    if ((slot.selected != 0) == selected)
        return false;
    slot.selected = selected ? 1u : 0u;
    if (selected)
        ++selectedCount_;
    else
        --selectedCount_;
    return true;
}

void EntryList::setText(size_t index, std::string_view text)
{
    const Slot old = slots_[index];
    slots_[index] = ownSlot(text, old.selected != 0);
    dropped(old);
    compactIfWasteful();
}

void EntryList::dropped(const Slot& slot)
{
    if (slot.offset >= sharedSize())
        unusedOwn_ += slot.length;
}

void EntryList::erase(size_t index)
{
    dropped(slots_[index]);
    if (slots_[index].selected != 0)
        --selectedCount_;
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(index));
    compactIfWasteful();
}

size_t EntryList::moveSelectedUp()
{
    size_t moves = 0;
    for (size_t i = 1; i < slots_.size(); ++i) {
        if (slots_[i].selected != 0) {
            std::swap(slots_[i], slots_[i - 1]);
            ++moves;
        }
    }
    return moves;
}

size_t EntryList::moveSelectedDown()
{
    size_t moves = 0;
    for (size_t i = slots_.size(); i-- > 1;) {
        if (slots_[i - 1].selected != 0) {
            std::swap(slots_[i - 1], slots_[i]);
            ++moves;
        }
    }
    return moves;
}

size_t EntryList::removeSelected()
{
    size_t kept = 0;
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].selected != 0) {
            dropped(slots_[i]);
            continue;
        }
        slots_[kept++] = slots_[i];
    }
    const size_t removed = slots_.size() - kept;
    slots_.resize(kept);
    selectedCount_ = 0;
    compactIfWasteful();
    return removed;
}

void EntryList::clear()
{
    shared_ = {};
    own_.clear();
    own_.shrink_to_fit();
    slots_.clear();
    slots_.shrink_to_fit();
    unusedOwn_ = 0;
    selectedCount_ = 0;
}

void EntryList::compactIfWasteful()
{
    if (slots_.empty()) {
        // Nothing points into the buffers any more: both go.
        clear();
        return;
    }
    if (unusedOwn_ < kCompactAbove || unusedOwn_ * 2 < own_.size())
        return;
    const size_t shared = sharedSize();
    std::string kept;
    kept.reserve(own_.size() - unusedOwn_);
    for (Slot& slot : slots_) {
        if (slot.offset < shared)
            continue;
        const size_t from = slot.offset - shared;
        slot.offset = static_cast<uint32_t>(shared + kept.size());
        kept.append(own_, from, slot.length);
    }
    own_ = std::move(kept);
    unusedOwn_ = 0;
}

} // namespace kw
