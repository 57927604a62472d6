#pragma once
// The device view of the console program: there is no list and no bar (the report comes from
// what the workflows return), each message box is handed on at once for standard error, and the
// workflows' "stop?" is answered from the interruption flag the console's Ctrl+C handler sets.
#include <atomic>
#include <functional>

#include "DeviceView.h"

class CConsoleView final : public IDeviceView {
public:
    using MessageSink = std::function<void(const std::wstring& caption, const std::wstring& text)>;

    CConsoleView(const std::atomic<bool>& interrupted, MessageSink sink)
        : m_interrupted(interrupted), m_sink(std::move(sink)) {}

    void ShowMessage(const std::wstring& text, const std::wstring& caption,
                     std::uint32_t style) override;
    // The scan's pause before each converter, as the dialog makes it: the libraries see the
    // same traffic from both programs.
    void Sleep(std::uint32_t milliseconds) override;
    bool CloseRequested() override;

private:
    const std::atomic<bool>& m_interrupted;
    MessageSink m_sink;
};
