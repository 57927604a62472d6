#pragma once
// 8-bit converter text in the thread's ANSI code page (CP_THREAD_ACP).
#include "AnsiCodec.h"

class CWin32AnsiCodec final : public IAnsiCodec {
public:
    std::wstring Decode(std::string_view bytes) const override;
    bool Encode(std::wstring_view text, std::string& bytes) const override;
};
