#pragma once
// What pelvaro-cli says while another Pelvaro works with the converters: the same words on
// every platform.
#include <cstdint>
#include <string>

inline constexpr const wchar_t* kWaitInterruptedText =
    L"Abgebrochen, w\u00E4hrend auf das andere Pelvaro-Programm gewartet wurde; nichts wurde "
    L"geladen oder ge\u00F6ffnet.";

// `dialog`: the dialog program holds the lock, not another pelvaro-cli.
std::wstring WaitingText(bool dialog, std::uint32_t seconds);
std::wstring OtherRunningText(bool dialog, std::uint32_t waitedSeconds);
