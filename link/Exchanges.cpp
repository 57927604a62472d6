// The request-answer exchange, the same for all three device kinds: send, then up to ten
// receive attempts in which frames that are no answer are passed over.
#include <memory>
#include <new>

#include "SerialPort.h"

namespace {

constexpr std::uint8_t kStickAnswerCode = 0x81;
constexpr std::uint8_t kTKAnswerType = 0x02;
constexpr std::uint8_t kKPEAnswerAddress = 0x81;
constexpr std::uint8_t kKPEUnansweredAddress = 0xD1;

bool IsAnswer(CMsgDevice& frame) {
    return frame.GetDeviceFrame()->code == kStickAnswerCode;
}
bool IsAnswer(CMsgTK& frame) {
    return frame.GetTKFrame()->type == kTKAnswerType;
}
bool IsAnswer(CMsgKPE& frame) {
    return frame.GetKPEFrame()->address[0] == kKPEAnswerAddress;
}

// Requests that are themselves answers get none.
bool IsUnanswered(CMsgDevice& frame) {
    // A stick or TK request that carries the answer code itself is sent and not waited for; KPE
    // instead tests a separate address, 0xD1, so a KPE request to 0x81 still waits for an answer.
    return IsAnswer(frame);
}
bool IsUnanswered(CMsgTK& frame) {
    return IsAnswer(frame);
}
bool IsUnanswered(CMsgKPE& frame) {
    return frame.GetKPEFrame()->address[0] == kKPEUnansweredAddress;
}

}  // namespace

// S_OK does not promise a record: after an unanswered request `*reply` stays null, so callers must
// test it. A record that is handed over belongs to the caller, who deletes it.
template <typename Record>
HRESULT CSerialPort::Transact(Record* request, Record** reply,
                              HRESULT (CSerialPort::*send)(Record*),
                              HRESULT (CSerialPort::*receive)(Record*, std::uint32_t*)) {
    if (Aborted() || reply == nullptr) return E_FAIL;
    *reply = nullptr;
    if (request == nullptr || m_hPort == nullptr) return E_FAIL;

    // Held until return, across the pauses and all receive attempts, so send and answer stay one
    // exchange.
    CLockHold hold(m_Lock);
    // The sender tests the abort flag and the port again, now under the lock.
    if ((this->*send)(request) != S_OK) return E_FAIL;
    if (IsUnanswered(*request)) return S_OK;

    m_pDriver->Sleep(kPauseAfterSendMs);
    std::unique_ptr<Record> answer(new (std::nothrow) Record);
    if (answer == nullptr) return E_FAIL;
    for (int attempt = 0; attempt < kReceiveAttempts; ++attempt) {
        if (Aborted()) return E_FAIL;
        // Preset to failure: a receiver that fails without clearing it ends the exchange. Only a
        // failure with 0 here leads to another attempt.
        std::uint32_t ioError = 1;
        if ((this->*receive)(answer.get(), &ioError) == S_OK) {
            // A whole frame of another kind uses up one attempt, and its record is filled again by
            // the next receive.
            if (IsAnswer(*answer)) {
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

// Gives SendDeviceFrame, which takes a second argument, the one-parameter signature that
// Transact's `send` pointer needs.
HRESULT CSerialPort::SendDeviceRequest(CMsgDevice* frame) {
    return SendDeviceFrame(frame, 0);
}

HRESULT CSerialPort::TransactDeviceFrame(CMsgDevice* request, CMsgDevice** reply) {
    return Transact(request, reply, &CSerialPort::SendDeviceRequest,
                    &CSerialPort::ReceiveDeviceFrame);
}

HRESULT CSerialPort::TransactTKFrame(CMsgTK* request, CMsgTK** reply) {
    return Transact(request, reply, &CSerialPort::SendTKFrame, &CSerialPort::ReceiveTKFrame);
}

HRESULT CSerialPort::TransactKPEFrame(CMsgKPE* request, CMsgKPE** reply) {
    return Transact(request, reply, &CSerialPort::SendKPEFrame, &CSerialPort::ReceiveKPEFrame);
}
