#include "PortProblemTexts.h"

std::wstring PortFailureWords(PortFault fault, const std::wstring& systemWords) {
    switch (fault) {
        case PortFault::NoPermission:
            return L"Zugriff verweigert: Serielle Ports d\u00FCrfen nur Mitglieder der Gruppe "
                   L"dialout \u00F6ffnen; den Benutzer mit \"sudo usermod -aG dialout BENUTZER\" "
                   L"aufnehmen und neu anmelden";
        case PortFault::Other:
            break;
    }
    return systemWords;
}

std::wstring SystemErrorWords(const OpeningOutcome& outcome) {
    if (!outcome.systemError) return {};
    return PortFailureWords(outcome.fault, outcome.systemErrorText);
}
