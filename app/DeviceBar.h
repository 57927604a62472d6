#pragma once
// The device bar's steps within one converter of a write (the rewrite's walk, the restore): the
// bar stands at a step's position from the moment the step begins.
inline constexpr int kBarRowStart = 0;     // the converter's turn begins
inline constexpr int kBarOpening = 1;      // the converter is being opened
inline constexpr int kBarReading = 2;      // its record is being read
inline constexpr int kBarChecked = 3;      // it is the converter and the record read before
inline constexpr int kBarDecided = 4;      // what it gets is known
inline constexpr int kBarProgramming = 5;  // journal entry, then the programming call
inline constexpr int kBarReadingBack = 6;  // programmed; read back and compared
inline constexpr int kBarClosing = 7;      // being closed
inline constexpr int kBarDone = 8;         // closed
inline constexpr int kRewriteStepCount = kBarDone;
