#include "entry_list.h"

#include <stdexcept>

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
