#pragma once
// The German words for the line's database: why it was not reached or refused, what forwarding
// did, and the state "zentrale status" shows. The driver's own words are passed on as it gave
// them (no password is ever in them); each cause is worded here once.
#include <string>

#include "CentralForwardingSink.h"
#include "CentralSettings.h"
#include "JournalForwarding.h"
#include "LineForwarding.h"

// "Die Datenbank der Linie ist nicht erreichbar: <the driver's words> (SQLSTATE 08001)".
std::wstring CentralFailureText(const CentralFailure& failure);
std::wstring ForwardFileProblemText(const ForwardFileProblem& problem);
// A write refused because the settings require the line's database and it was not reached.
std::wstring LineRequiredRefusalText(const CentralFailure& failure);
// Why "zentrale passwort" could not keep the password.
std::wstring PasswordStoreProblemText(const SettingsSourceProblem& problem);
// "12 Zeilen an die Linie gesendet, 0 warten."
std::wstring ForwardingSummaryText(std::size_t sent, std::size_t waiting);
// The line failed lately and is left alone for `secondsLeft` more seconds: "Die Linie war beim
// letzten Versuch nicht erreichbar; der nächste folgt in 40 s …".
std::wstring LineBackingOffText(long long secondsLeft);

// Why a forwarding left lines waiting, in German: the journal or a file beside it that could not
// be read, the database's failure, or the back-off; empty when nothing went wrong.
std::wstring LineForwardProblemText(const LineForwardResult& result);

// Why a write is refused for the line: the settings' damage as read, or the line required and
// not reached.
std::wstring LineWriteRefusalText(const LineWriteRefusal& refusal,
                                  const CentralSettingsRead& settings);
