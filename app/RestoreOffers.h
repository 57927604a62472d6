#pragma once
// Which listed converters the dialog offers a restore for, worked out after each scan on the
// worker's thread, so a right-click never reads the journal: per row the journal's choice for
// that converter (its chip ID, where read), or why none can be made safely.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AnsiCodec.h"
#include "Journal.h"
#include "RecordRestore.h"
#include "RestoreChoice.h"
#include "ScanResult.h"

struct RestoreOffer {
    int row = 0;
    std::wstring serial;   // as the list shows it
    RestoreChoice choice;  // an entry to undo, or why none may be (never NoEntry)
    ChipIdStanding chipStanding = ChipIdStanding::Usable;  // the converter's, for the refusal
};

// Rows without a journaled write to undo get no offer; nor does any row when the journal cannot
// be read. With `line`, a converter this PC's journal has no write to is offered the line's
// entry for its chip ID, where that ID tells it from every other converter; never one found by
// its serial number alone.
std::vector<RestoreOffer> FindRestoreOffers(const IRewriteJournal& journal, const ScanResult& scan,
                                            const IAnsiCodec& codec, ILineJournal* line = nullptr);

// The offers of the last scan, handed from the worker to the user-interface thread.
class CRestoreOffers {
public:
    void Set(std::vector<RestoreOffer> offers);
    // The offer for `row`, if it still shows `serial`.
    std::optional<RestoreOffer> For(int row, const std::wstring& serial) const;

private:
    mutable std::mutex m_mutex;
    std::vector<RestoreOffer> m_offers;
};
