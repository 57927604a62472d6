#include "JournalLineState.h"

#include "LineTexts.h"
#include "Utf8.h"

void CJournalLineState::Forwarded(const LineForwarderState& state) {
    if (!state.forwarded || !state.last.lineSetUp) return;
    const LineForwardResult& last = state.last;
    // A local file that failed tells nothing of the line; the count of waiting lines stays.
    if (last.journalProblem) return;
    m_waiting = last.forwarding.waiting;
    if (last.centralFailure) {
        m_known = true;
        m_failure = last.centralFailure;
    } else if (last.backingOff) {
        // Left alone for now: it failed at the last try, for the reason then.
        if (state.lastFailure) {
            m_known = true;
            m_failure = state.lastFailure;
        }
    } else if (!last.fileProblem) {
        m_known = true;
        m_failure.reset();
    }
}

void CJournalLineState::Read(const std::optional<CentralFailure>& failure) {
    m_known = true;
    m_failure = failure;
}

std::wstring CJournalLineState::Text(const std::string& station) const {
    std::wstring text;
    if (!m_known) {
        text = L"Die Datenbank der Linie wird gesucht \u2026";
    } else if (m_failure) {
        text = CentralFailureText(*m_failure);
    } else {
        text = L"Linie (Station \u201E" + FromUtf8(station) + L"\u201C): verbunden.";
    }
    if (m_waiting) {
        text += *m_waiting == 1 ? L" 1 Zeile dieses PCs wartet auf das Senden an die Linie."
                                : L" " + std::to_wstring(*m_waiting) +
                                      L" Zeilen dieses PCs warten auf das Senden an die Linie.";
    }
    return text;
}

std::wstring LineEntriesText(std::size_t shown, bool moreMatch, std::size_t unreadLines,
                             bool filtered) {
    const std::wstring entries =
        shown == 1 ? L"1 Eintrag" : std::to_wstring(shown) + L" Eintr\u00E4ge";
    std::wstring text;
    if (moreMatch) {
        text = L"Die neuesten " + entries +
               L" der Linie (\u00E4ltere passen auch: Seriennummer oder Chip-ID eingeben, um "
               L"einzugrenzen).";
    } else if (filtered) {
        text = entries + L" der Linie " + (shown == 1 ? L"passt." : L"passen.");
    } else {
        text = entries + L" der Linie.";
    }
    if (unreadLines > 0)
        text += L" " + std::to_wstring(unreadLines) +
                L" Zeilen der Linie lassen sich von diesem Programm nicht lesen (ein "
                L"sp\u00E4teres Format oder besch\u00E4digt) und fehlen.";
    return text;
}
