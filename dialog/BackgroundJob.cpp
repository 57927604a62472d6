#include "BackgroundJob.h"

#include <system_error>
#include <utility>

bool CBackgroundJob::Start(std::function<void()> work, HWND window, UINT message) {
    if (m_thread.joinable()) return false;
    try {
        m_thread = std::thread([work = std::move(work), window, message] {
            work();
            ::PostMessageW(window, message, 0, 0);
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}
