#include "SystemErrorWords.h"

// No Windows error has words here.
std::wstring WindowsErrorWords(unsigned long) {
    return L"";
}
