/*
 * Messages reach the sink caption first and are dropped when it is empty; the stop question reads
 * the flag afresh each time.
 */
#include "ConsoleView.h"

#include <chrono>
#include <thread>

void CConsoleView::ShowMessage(const std::wstring& text, const std::wstring& caption,
                               std::uint32_t) {
    if (m_sink) m_sink(caption, text);
}

void CConsoleView::Sleep(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool CConsoleView::CloseRequested() {
    return m_interrupted.load();
}
