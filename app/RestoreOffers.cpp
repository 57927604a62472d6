#include "RestoreOffers.h"

#include <algorithm>

std::vector<RestoreOffer> FindRestoreOffers(const IRewriteJournal& journal, const ScanResult& scan,
                                            const IAnsiCodec& codec) {
    JournalQuery query;
    for (const ScannedConverter& converter : scan.converters)
        if (!converter.serialNumber.empty()) query.serialNumbers.push_back(converter.serialNumber);
    std::vector<RestoreOffer> offers;
    if (query.serialNumbers.empty()) return offers;
    std::vector<JournalRecord> records;
    std::wstring problem;
    if (!journal.Read(query, records, problem)) return offers;

    for (const ScannedConverter& converter : scan.converters) {
        if (converter.serialNumber.empty()) continue;
        RestoreTarget target;
        target.serialNumber = converter.serialNumber;
        target.chipId = converter.chipId;
        target.convertersShowingSerial =
            static_cast<int>(std::count_if(scan.converters.begin(), scan.converters.end(),
                                           [&converter](const ScannedConverter& other) {
                                               return other.serialNumber == converter.serialNumber;
                                           }));
        RestoreChoice choice = ChooseRestoreEntry(records, target);
        if (choice.refusal == RestoreRefusal::NoEntry) continue;
        offers.push_back({converter.row, codec.Decode(converter.serialNumber), std::move(choice)});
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
