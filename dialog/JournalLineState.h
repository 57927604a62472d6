#pragma once
// What the journal window knows of the line, and its words: whether the line's database was
// reached the last time the window or the main dialog's forwarder tried it (and why not), and
// how many of this PC's journal lines wait to be sent.
#include <cstddef>
#include <optional>
#include <string>

#include "CentralForwardingSink.h"
#include "LineForwarder.h"

class CJournalLineState {
public:
    // The forwarder has ended a forwarding.
    void Forwarded(const LineForwarderState& state);
    // The window's own read of the line has ended, with `failure` or without.
    void Read(const std::optional<CentralFailure>& failure);

    bool Unreachable() const { return m_failure.has_value(); }
    // "Linie (Station „Platz 2“): verbunden. 3 Zeilen dieses PCs warten auf das Senden."
    std::wstring Text(const std::string& station) const;

private:
    bool m_known = false;
    std::optional<CentralFailure> m_failure;
    std::optional<std::size_t> m_waiting;
};

// The line view's status: how many entries it shows, whether the newest only, and the lines of
// the line this program cannot read.
std::wstring LineEntriesText(std::size_t shown, bool moreMatch, std::size_t unreadLines,
                             bool filtered);
