#pragma once
// What both programs (the dialog and pelvaro-cli) work with, for as long as the process runs:
// the vendor's converter libraries, the system's COM ports and the user's journal. When the
// environment variable PELVARO_TRACE names a file that can be written, libraries and ports are
// traced to it (for support); otherwise, or when the file cannot be opened, the program runs
// untraced.
#include <string_view>

#include "ConverterLibrarySource.h"
#include "Journal.h"
#include "PortDriver.h"

IConverterLibrarySource& ProgramLibraries();
IPortDriver& ProgramPorts();
// The journal of every EEPROM write, in %LOCALAPPDATA%\Pelvaro\Protokoll.
IRewriteJournal& ProgramJournal();
// True when calls are being traced to the file PELVARO_TRACE names.
bool ProgramTraceActive();
// A line of the program's own in the trace (nothing when it is not traced).
void ProgramTraceNote(std::string_view call, std::string_view arguments, std::string_view result);
