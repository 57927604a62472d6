#pragma once
// The German words for why the journal could not be written or read, each cause worded once,
// from one table; the system's own words for its error number come from where the program runs.
#include <string>

#include "JournalProblem.h"

// "Datei „…/pelvaro-protokoll.jsonl“ öffnen: errno 13 (Permission denied)" for an errno,
// "Schreiben in „…\pelvaro-protokoll.jsonl“: Systemfehler 112: <the system's words>" for a
// Windows error, the sentence of its own for a failure that is not the system's.
std::wstring JournalProblemText(const JournalProblem& problem);

// "Systemfehler 5: <the system's words>", or "Systemfehler 5" when the system has none.
std::wstring SystemErrorText(unsigned long windowsError);
