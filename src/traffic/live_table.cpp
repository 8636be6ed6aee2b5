/*
 * Keeps the live and static aircraft records in contiguous vectors and finds them by linear search
 * on one field. The find methods return pointers into the vector. Those pointers go stale when a
 * record is appended or erased, because erasing moves the last record into the gap. Callers can
 * erase by pointer, by index, or in bulk through compact(), which removes flagged records and
 * keeps the order of the rest.
 */
#include "traffic/live_table.h"

#include <algorithm>

namespace lks::traffic {

LiveAc* LiveTable::findByHexid(uint32_t hexid) {
    for (LiveAc& ac : records_)
        if (ac.hexid == hexid) return &ac;
    return nullptr;
}

LiveAc* LiveTable::findByObjectId(uint32_t objectId) {
    // An objectId of zero never matches, so records that have no simulator object are never
    // returned.
    if (objectId == 0) return nullptr;
    for (LiveAc& ac : records_)
        if (ac.objectId == objectId) return &ac;
    return nullptr;
}

LiveAc* LiveTable::findByCallsign(std::string_view callsign, bool excludingRemoving) {
    if (callsign.empty()) return nullptr;
    for (LiveAc& ac : records_) {
        // With excludingRemoving set, a record being removed does not hold on to its callsign, so
        // a newer record with the same callsign is found instead.
        if (excludingRemoving && ac.state == LifeState::RemovingFromSim) continue;
        if (ac.callsign == callsign) return &ac;
    }
    return nullptr;
}

LiveAc* LiveTable::findByStand(int32_t standId) {
    if (standId == 0) return nullptr;
    for (LiveAc& ac : records_)
        if (ac.standId == standId) return &ac;
    return nullptr;
}

LiveAc& LiveTable::append(LiveAc ac) { return records_.emplace_back(std::move(ac)); }

void LiveTable::eraseAt(size_t index) {
    if (index >= records_.size()) return;
    // Swap-remove: with five records, erasing index 1 moves record 4 into slot 1, and erasing
    // index 4 only pops it.
    if (index + 1 != records_.size()) records_[index] = std::move(records_.back());
    records_.pop_back();
}

void LiveTable::erase(const LiveAc* ac) {
    if (!ac || records_.empty()) return;
    // The index is the pointer's offset from the start of records_; eraseAt ignores an offset past
    // the end.
    eraseAt(static_cast<size_t>(ac - records_.data()));
}

size_t LiveTable::compact() {
    const size_t before = records_.size();
    // remove_if keeps the order of the survivors, unlike eraseAt.
    records_.erase(std::remove_if(records_.begin(), records_.end(),
                                  [](const LiveAc& ac) { return ac.eraseNow || ac.eraseQueued; }),
                   records_.end());
    return before - records_.size();
}

size_t LiveTable::countInState(LifeState state) const {
    return static_cast<size_t>(
        std::count_if(records_.begin(), records_.end(), [state](const LiveAc& ac) { return ac.state == state; }));
}

StaticAc* StaticTable::findById(uint32_t id) {
    // A static record's id is stored in its hexid field.
    for (StaticAc& ac : records_)
        if (ac.hexid == id) return &ac;
    return nullptr;
}

StaticAc* StaticTable::findByObjectId(uint32_t objectId) {
    if (objectId == 0) return nullptr;
    for (StaticAc& ac : records_)
        if (ac.objectId == objectId) return &ac;
    return nullptr;
}

void StaticTable::erase(const StaticAc* ac) {
    if (!ac || records_.empty()) return;
    size_t i = static_cast<size_t>(ac - records_.data());
    // The same swap-with-last removal as LiveTable::eraseAt, so the order is not kept.
    if (i + 1 != records_.size()) records_[i] = std::move(records_.back());
    records_.pop_back();
}

}  // namespace lks::traffic
