#pragma once
// What the console shows of text it did not write itself (a converter's strings, a device's or
// the system's words, a port's or a file's name, the journal's text): a control character there
// could retitle, clear or otherwise steer the technician's terminal, so it is shown as a visible
// escape instead (docs/cli.md, "Control characters").
//
// C0 (U+0000-U+001F), DEL (U+007F) and C1 (U+0080-U+009F) become `\xNN`, two lower-case hex
// digits. A backslash stays itself, but is doubled where the next thing shown is an `x` or a
// backslash, so `\x1b` always stands for ESC and never for the four characters; Windows paths
// keep their look. Every other character, umlauts and "→" included, is kept.
#include <string>
#include <string_view>

std::wstring VisibleText(std::wstring_view text);

// The same for a message the program wrote around outside text: its line breaks (LF) are the
// message's own layout and stay; every other control character is escaped.
std::wstring VisibleMessage(std::wstring_view text);

// The last guard before standard error, on UTF-8: any control character still left (from a text
// composed below the console program) but LF becomes `\xNN`. Backslashes are left alone, since
// text that reaches it was made visible already where the console program composed it.
std::string ControlsEscapedUtf8(std::string_view utf8);
