#pragma once
// Where the process looks for the libraries it loads by name, set first thing in both programs:
// the program's own folder and System32 only, never the current folder or the PATH, where a
// library planted under a name some system library asks for would otherwise be found. The vendor
// libraries are loaded from the same two folders (usb/win32).

// True where Windows took the setting. Looked up at run time: Windows 7 has the call only with
// update KB2533623, and the program must still start without it.
bool LimitLibrarySearch();
