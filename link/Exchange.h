#pragma once
// The request-answer exchange, the same for all three device kinds: send, then up to ten
// receive attempts in which frames that are no answer are passed over. Each kind's file
// instantiates it with its own sender, receiver and answer test.
#include <memory>
#include <new>

#include "SerialPort.h"

template <typename Record>
HRESULT CSerialPort::Transact(Record* request, Record** reply, const ExchangeRules<Record>& rules) {
    if (Aborted() || reply == nullptr) return E_FAIL;
    *reply = nullptr;
    if (request == nullptr || m_hPort == nullptr) return E_FAIL;

    CLockHold hold(m_Lock);
    // The sender tests the abort flag and the port again, now under the lock.
    if ((this->*rules.send)(request) != S_OK) return E_FAIL;
    if (rules.isUnanswered(*request)) return S_OK;

    m_pDriver->Sleep(kPauseAfterSendMs);
    std::unique_ptr<Record> answer(new (std::nothrow) Record);
    if (answer == nullptr) return E_FAIL;
    for (int attempt = 0; attempt < kReceiveAttempts; ++attempt) {
        if (Aborted()) return E_FAIL;
        std::uint32_t ioError = 1;
        if ((this->*rules.receive)(answer.get(), &ioError) == S_OK) {
            if (rules.isAnswer(*answer)) {
                *reply = answer.release();
                return S_OK;
            }
        } else if (ioError != 0) {
            return E_FAIL;
        }
        m_pDriver->Sleep(kPauseAfterNoAnswerMs);
    }
    return E_FAIL;
}

// The probe of a kind that takes any answer of its exchange: the request is exchanged, then the
// line is set once more and drained.
template <typename Record>
HRESULT ProbeTakingAnyAnswer(CSerialPort& link, Record& request,
                             HRESULT (CSerialPort::*transact)(Record*, Record**),
                             const LineChoice& line) {
    Record* rawAnswer = nullptr;
    if ((link.*transact)(&request, &rawAnswer) != S_OK) return E_FAIL;
    const std::unique_ptr<Record> answer(rawAnswer);
    if (link.ApplyLine(line) != S_OK) return E_FAIL;
    link.DrainInput();
    return S_OK;
}
