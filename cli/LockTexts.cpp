/*
 * Builds the German sentences about a lock held by another Pelvaro, one for waiting and one for
 * not starting, with a shared subject so that both name the holder alike.
 */
#include "LockTexts.h"

namespace {

std::wstring OtherProgram(bool dialog) {
    return dialog ? L"Der Pelvaro-Dialog (pelvaro.exe)" : L"Ein anderes pelvaro-cli";
}

}  // namespace

std::wstring WaitingText(bool dialog, std::uint32_t seconds) {
    return OtherProgram(dialog) + L" arbeitet gerade mit den Wandlern; pelvaro-cli wartet bis zu " +
           std::to_wstring(seconds) + L" Sekunden, bis es endet (Strg+C bricht ab).";
}

std::wstring OtherRunningText(bool dialog, std::uint32_t waitedSeconds) {
    std::wstring text = OtherProgram(dialog);
    text += L" arbeitet gerade mit den Wandlern";
    // Zero means there was no wait, so the clause is left out; 30 adds "und ist nach 30 Sekunden
    // noch nicht fertig".
    if (waitedSeconds > 0)
        text += L" und ist nach " + std::to_wstring(waitedSeconds) + L" Sekunden noch nicht fertig";
    text +=
        L". Zwei Pelvaro-Programme zugleich w\u00FCrden sich die Wandler und COM-Ports "
        L"streitig machen; es wurde nichts geladen oder ge\u00F6ffnet. Mit --wait SEKUNDEN "
        L"wartet pelvaro-cli, bis das andere endet.";
    return text;
}
