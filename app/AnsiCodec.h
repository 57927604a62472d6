#pragma once
// Text between the program and the converters is 8-bit, in the thread's ANSI code page on
// Windows. The list shows 16-bit text. The conversion sits behind this seam so the workflows
// build natively too.
#include <string>
#include <string_view>

class IAnsiCodec {
public:
    virtual ~IAnsiCodec() = default;
    virtual std::wstring Decode(std::string_view bytes) const = 0;
    // False when a character has no exact 8-bit form: a converter must never get a substitute
    // character in place of the one the list shows.
    virtual bool Encode(std::wstring_view text, std::string& bytes) const = 0;
};

// Native stand-in for the ANSI code page: every byte is the Latin-1 character of its value.
class CLatin1Codec final : public IAnsiCodec {
public:
    std::wstring Decode(std::string_view bytes) const override {
        std::wstring text;
        text.reserve(bytes.size());
        for (const char byte : bytes)
            text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(byte)));
        return text;
    }
    bool Encode(std::wstring_view text, std::string& bytes) const override {
        bytes.clear();
        for (const wchar_t character : text) {
            if (static_cast<unsigned long>(character) > 0xFF) return false;
            bytes.push_back(static_cast<char>(static_cast<unsigned char>(character)));
        }
        return true;
    }
};
