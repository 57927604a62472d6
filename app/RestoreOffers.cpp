#include "RestoreOffers.h"

#include <algorithm>

#include "ConverterSession.h"

namespace {

// The serial number a converter's record holds; empty when it was not read.
const std::string& SerialOf(const ScannedConverter& converter) {
    // Static, so that the returned reference stays valid when the converter has no record.
    static const std::string kNone;
    return converter.record ? converter.record->serialNumber : kNone;
}

}  // namespace

namespace {

struct OfferTarget {
    const ScannedConverter* converter;
    RestoreTarget target;
};

// What the restore knows of each listed converter with a serial number.
std::vector<OfferTarget> OfferTargetsOf(const ScanResult& scan) {
    std::vector<OfferTarget> targets;
    for (const ScannedConverter& converter : scan.converters) {
        const std::string& serial = SerialOf(converter);
        if (serial.empty()) continue;
        RestoreTarget target;
        target.serialNumber = serial;
        target.chipId = UsableChipId(converter.chipId, converter.chipIdShared);
        target.chipStanding = !converter.chipId ? ChipIdStanding::Unreadable
                              : !target.chipId  ? ChipIdStanding::NotUnique
                                                : ChipIdStanding::Usable;
        target.convertersShowingSerial = static_cast<int>(std::count_if(
            scan.converters.begin(), scan.converters.end(),
            [&serial](const ScannedConverter& other) { return SerialOf(other) == serial; }));
        targets.push_back({&converter, std::move(target)});
    }
    return targets;
}

// The line's offers for the converters this PC's journal has none for: only by a usable chip
// ID, among only the line's entries that name that very chip as usable.
void AddLineOffers(ILineJournal& line, const std::vector<const OfferTarget*>& without,
                   const IAnsiCodec& codec, std::vector<RestoreOffer>& offers) {
    std::vector<std::uint32_t> chips;
    for (const OfferTarget* candidate : without) chips.push_back(*candidate->target.chipId);
    if (chips.empty()) return;
    std::vector<JournalRecord> records;
    if (!line.EntriesForChips(chips, records)) return;
    for (const OfferTarget* candidate : without) {
        std::vector<JournalRecord> ofChip;
        for (const JournalRecord& record : records)
            if (UsableChipIdOf(record.entry) == candidate->target.chipId) ofChip.push_back(record);
        RestoreChoice choice = ChooseRestoreEntry(ofChip, candidate->target);
        if (choice.refusal == RestoreRefusal::NoEntry) continue;
        offers.push_back({candidate->converter->row, codec.Decode(candidate->target.serialNumber),
                          std::move(choice), candidate->target.chipStanding});
    }
    std::sort(offers.begin(), offers.end(),
              [](const RestoreOffer& a, const RestoreOffer& b) { return a.row < b.row; });
}

}  // namespace

std::vector<RestoreOffer> FindRestoreOffers(const IRewriteJournal& journal, const ScanResult& scan,
                                            const IAnsiCodec& codec, ILineJournal* line) {
    const std::vector<OfferTarget> targets = OfferTargetsOf(scan);
    JournalQuery query;
    for (const OfferTarget& candidate : targets)
        query.serialNumbers.push_back(candidate.target.serialNumber);
    std::vector<RestoreOffer> offers;
    if (query.serialNumbers.empty()) return offers;
    std::vector<JournalRecord> records;
    JournalProblem problem;
    if (!journal.Read(query, records, problem)) return offers;

    std::vector<const OfferTarget*> withoutEntry;
    for (const OfferTarget& candidate : targets) {
        RestoreChoice choice = ChooseRestoreEntry(records, candidate.target);
        if (choice.refusal == RestoreRefusal::NoEntry) {
            if (candidate.target.chipId) withoutEntry.push_back(&candidate);
            continue;
        }
        offers.push_back({candidate.converter->row, codec.Decode(candidate.target.serialNumber),
                          std::move(choice), candidate.target.chipStanding});
    }
    if (line != nullptr) AddLineOffers(*line, withoutEntry, codec, offers);
    return offers;
}

void CRestoreOffers::Set(std::vector<RestoreOffer> offers) {
    const std::lock_guard lock(m_mutex);
    m_offers = std::move(offers);
}

std::optional<RestoreOffer> CRestoreOffers::For(int row, const std::wstring& serial) const {
    const std::lock_guard lock(m_mutex);
    // The offer is copied while the lock is held, so a later Set cannot change what the caller
    // received.
    for (const RestoreOffer& offer : m_offers)
        if (offer.row == row && offer.serial == serial) return offer;
    return std::nullopt;
}
