/*
 * Collects the events of a run, filed by phase, so that they can be looked up per converter or
 * port afterwards. The phase set last decides where lists, messages and attempts go, so SetPhase
 * has to come before a stage's events. No method takes the lock itself; that is left to the
 * callers.
 */
#include "RunRecord.h"

void CRunRecord::SetPhase(RunPhase phase) {
    m_phase = phase;
    // Without the reset, a message shown before the next SetCurrentRow would be filed under a
    // converter of the previous phase.
    m_currentRow = -1;
}

RunPhase CRunRecord::Phase() const {
    return m_phase;
}

std::vector<ListRow>& CRunRecord::CurrentList() {
    return m_phase == RunPhase::ClosingScan ? m_closingList : m_scanList;
}

std::vector<ListRow> CRunRecord::List(RunPhase phase) const {
    return phase == RunPhase::ClosingScan ? m_closingList : m_scanList;
}

void CRunRecord::SetCurrentRow(int row) {
    m_currentRow = row;
}

void CRunRecord::AddMessage(std::wstring caption, std::wstring text) {
    m_messages.push_back({m_phase, m_currentRow, std::move(caption), std::move(text)});
}

std::vector<RunMessage> CRunRecord::Messages() const {
    return m_messages;
}

ConverterCalls& CRunRecord::Calls(RunPhase phase, std::int32_t index) {
    // Creates an empty entry on first use; FindCalls uses find instead, so a lookup adds nothing.
    return m_calls[{phase, index}];
}

std::optional<ConverterCalls> CRunRecord::FindCalls(RunPhase phase, std::int32_t index) const {
    const auto found = m_calls.find({phase, index});
    if (found == m_calls.end()) return std::nullopt;
    return found->second;
}

void CRunRecord::AddAttempt(const IdentificationAttempt& attempt) {
    m_attempts[{m_phase, attempt.port}].push_back(attempt);
}

std::vector<IdentificationAttempt> CRunRecord::Attempts(RunPhase phase,
                                                        const PortName& port) const {
    const auto found = m_attempts.find({phase, port});
    if (found == m_attempts.end()) return {};
    return found->second;
}
