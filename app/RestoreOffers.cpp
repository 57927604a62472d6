#include "RestoreOffers.h"

#include <algorithm>

#include "ConverterSession.h"

namespace {

// The serial number a converter's record holds; empty when it was not read.
const std::string& SerialOf(const ScannedConverter& converter) {
    static const std::string kNone;
    return converter.record ? converter.record->serialNumber : kNone;
}

}  // namespace

std::vector<RestoreOffer> FindRestoreOffers(const IRewriteJournal& journal, const ScanResult& scan,
                                            const IAnsiCodec& codec) {
    JournalQuery query;
    for (const ScannedConverter& converter : scan.converters)
        if (!SerialOf(converter).empty()) query.serialNumbers.push_back(SerialOf(converter));
    std::vector<RestoreOffer> offers;
    if (query.serialNumbers.empty()) return offers;
    std::vector<JournalRecord> records;
    JournalProblem problem;
    if (!journal.Read(query, records, problem)) return offers;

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
        RestoreChoice choice = ChooseRestoreEntry(records, target);
        if (choice.refusal == RestoreRefusal::NoEntry) continue;
        offers.push_back(
            {converter.row, codec.Decode(serial), std::move(choice), target.chipStanding});
    }
    return offers;
}

void CRestoreOffers::Set(std::vector<RestoreOffer> offers) {
    const std::lock_guard lock(m_mutex);
    m_offers = std::move(offers);
}

std::optional<RestoreOffer> CRestoreOffers::For(int row, const std::wstring& serial) const {
    const std::lock_guard lock(m_mutex);
    for (const RestoreOffer& offer : m_offers)
        if (offer.row == row && offer.serial == serial) return offer;
    return std::nullopt;
}
