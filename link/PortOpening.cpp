// The opening procedure every kind's handshake runs in, and the farewell that ends every opening.
#include "SerialPort.h"

HRESULT CSerialPort::OpenPort(const DeviceHandshake& handshake, const wchar_t* deviceName) {
    const LineChoice line = handshake.line(*this);
    Disconnect();
    m_openingSoFar = {};
    if (deviceName == nullptr || deviceName[0] == L'\0') {
        m_lastOpening = OpeningOutcome{OpeningEnd::PortNotOpened};
        return E_FAIL;
    }
    PortHandle port = nullptr;
    const PortStatus opened = m_pDriver->Open(deviceName, port);
    if (!opened.Ok() || port == nullptr) {
        m_lastOpening = OutcomeOf(OpeningEnd::PortNotOpened, opened);
        return E_FAIL;
    }

    CLockHold hold(m_Lock);
    FoundSettings found;
    // A port the driver could not set up gets no handshake: whatever answered at settings other
    // than the chosen ones would not be the device looked for.
    HRESULT result = ConfigurePort(port, line, found);
    m_hPort = port;
    if (result == S_OK) {
        DrainInput();
        result = handshake.probe(*this, line);
    }
    if (result != S_OK) {
        // Told before putting back, whose own failures are not its cause.
        const OpeningOutcome outcome = FailedOpening();
        // Leave the port as it was found, then say goodbye on it with its own settings.
        PutBack(port, found);
        Disconnect();
        m_lastOpening = outcome;
        return E_FAIL;
    }
    m_hPort = port;
    m_lastOpening = OpeningOutcome{OpeningEnd::Answered};
    return S_OK;
}

void CSerialPort::NoteFailure(OpeningEnd end, const PortStatus& status) {
    if (m_openingSoFar.failure) return;
    m_openingSoFar.failure = end;
    m_openingSoFar.failedCall = status;
}

OpeningOutcome CSerialPort::FailedOpening() const {
    if (Aborted()) return OpeningOutcome{OpeningEnd::Aborted};
    if (m_openingSoFar.failure)
        return OutcomeOf(*m_openingSoFar.failure, m_openingSoFar.failedCall);
    // Bytes that came but made no answer: another device, another protocol or a damaged frame.
    return OpeningOutcome{m_openingSoFar.bytesReceived ? OpeningEnd::AnswerNotUnderstood
                                                       : OpeningEnd::NoAnswer};
}

OpeningOutcome CSerialPort::OutcomeOf(OpeningEnd end, const PortStatus& status) const {
    OpeningOutcome outcome{end};
    if (!status.Ok()) {
        outcome.systemError = status.SystemError();
        outcome.systemErrorText = m_pDriver->ErrorText(status.SystemError());
        outcome.fault = status.Fault();
    }
    return outcome;
}

HRESULT CSerialPort::ConfigurePort(PortHandle port, const LineChoice& line, FoundSettings& found) {
    const auto refused = [this](const PortStatus& status) {
        NoteFailure(OpeningEnd::LineRefused, status);
        return E_FAIL;
    };
    const PortStatus gotTimeouts = m_pDriver->GetTimeouts(port, found.timeouts);
    found.haveTimeouts = gotTimeouts.Ok();
    if (!found.haveTimeouts) return refused(gotTimeouts);
    // Reads return at once with what has arrived; a write gives up after 500 ms.
    const PortTimeouts timeouts{.interByteMs = PortTimeouts::kReturnAtOnce,
                                .readConstantMs = 0,
                                .readPerByteMs = 0,
                                .writeConstantMs = kWriteTimeoutMs,
                                .writePerByteMs = 0};
    if (const PortStatus set = m_pDriver->SetTimeouts(port, timeouts); !set) return refused(set);

    const PortStatus gotLine = m_pDriver->GetLineSettings(port, found.line);
    found.haveLine = gotLine.Ok();
    if (!found.haveLine) return refused(gotLine);
    LineSettings chosen = found.line;
    chosen.baudRate = line.baudRate;
    chosen.byteSize = line.byteSize;
    chosen.parity = line.parity;
    chosen.stopBits = line.stopBits;
    if (const PortStatus set = m_pDriver->SetLineSettings(port, chosen); !set) return refused(set);
    return S_OK;
}

void CSerialPort::PutBack(PortHandle port, const FoundSettings& found) {
    // Best effort: the opening has failed already, and the farewell goes out either way.
    if (found.haveTimeouts) static_cast<void>(m_pDriver->SetTimeouts(port, found.timeouts));
    if (found.haveLine) static_cast<void>(m_pDriver->SetLineSettings(port, found.line));
}

HRESULT CSerialPort::ApplyLine(const LineChoice& line) {
    LineSettings settings;
    PortStatus status = m_pDriver->GetLineSettings(m_hPort, settings);
    if (status.Ok()) {
        settings.baudRate = line.baudRate;
        settings.byteSize = line.byteSize;
        settings.parity = line.parity;
        settings.stopBits = line.stopBits;
        status = m_pDriver->SetLineSettings(m_hPort, settings);
    }
    if (status.Ok()) return S_OK;
    NoteFailure(OpeningEnd::LineRefused, status);
    return E_FAIL;
}

void CSerialPort::Disconnect() {
    CLockHold hold(m_Lock);
    if (m_hPort != nullptr) {
        CMsgDevice farewell;
        DeviceFrame& frame = *farewell.GetDeviceFrame();
        frame.code = wire::stick::kFarewellCode;
        frame.parameters[0] = wire::stick::kFarewellSelector;
        // The word follows code and selector (parameter 0); the rest of the frame stays zero.
        constexpr std::uint32_t kWordOffset = 2;
        static_assert(sizeof(wire::stick::kFarewellWord) < wire::stick::kParameterCount);
        farewell.SetData(wire::stick::kFarewellWord, kWordOffset,
                         sizeof(wire::stick::kFarewellWord));
        SendDeviceFrame(&farewell, 1);
        if (!Aborted()) m_bBusy = 0;
        m_pDriver->Close(m_hPort);
    }
    m_hPort = nullptr;
    m_nCurrentPort = -1;
    m_nBaudRate = kDefaultBaudRate;
}
