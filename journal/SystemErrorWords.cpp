#include "SystemErrorWords.h"

#include <cstring>

namespace {

// Each byte as one character: a message must not throw on bytes of another encoding.
std::wstring Widened(const char* bytes) {
    std::wstring wide;
    for (; *bytes != '\0'; ++bytes) wide.push_back(static_cast<unsigned char>(*bytes));
    return wide;
}

}  // namespace

std::wstring SystemErrorWords(const SystemError& error) {
    switch (error.kind) {
        case SystemError::Kind::Errno:
            return Widened(std::strerror(static_cast<int>(error.code)));
        case SystemError::Kind::Windows:
            return WindowsErrorWords(error.code);
        case SystemError::Kind::None:
            break;
    }
    return L"";
}
