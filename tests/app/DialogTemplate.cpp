/*
 * Walks the raw bytes of a dialog resource front to back and turns them into plain structs. Every
 * field is read in storage order through one cursor, so unwanted fields are read too, just to move
 * past them. A read beyond the end sets a sticky failure flag instead of throwing, and the loader
 * checks it per control and once at the end, so a truncated template yields no result rather than
 * a partial one.
 */
#include "DialogTemplate.h"

#include <cstring>
#include <cwctype>

#include "WinApp.h"

namespace {

class TemplateReader {
public:
    TemplateReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool Ok() const { return m_ok; }
    template <typename T>
    T Read() {
        T value{};
        // On a short read the cursor stays put and the caller gets zero; m_ok never returns to
        // true, so checking it once after many reads is enough.
        if (m_position + sizeof(T) > m_size) {
            m_ok = false;
            return value;
        }
        // Copied rather than cast, so the field's address need not be aligned for T.
        std::memcpy(&value, m_data + m_position, sizeof(T));
        m_position += sizeof(T);
        return value;
    }
    // A string, or 0xFFFF followed by an ordinal (written "#n").
    std::wstring ReadStringOrOrdinal() {
        const auto first = Read<std::uint16_t>();
        if (first == 0xFFFF) return L"#" + std::to_wstring(Read<std::uint16_t>());
        std::wstring text;
        // A first word of 0 is an empty string and uses up just that word. A failed read also
        // gives 0, so an unterminated string ends the loop.
        for (std::uint16_t ch = first; ch != 0 && m_ok; ch = Read<std::uint16_t>()) {
            text.push_back(static_cast<wchar_t>(ch));
        }
        return text;
    }
    // Rounds up to a multiple of 4 counted from the start of the resource: 30 becomes 32, 32
    // stays.
    void AlignToDword() { m_position = (m_position + 3) & ~std::size_t{3}; }
    void Skip(std::size_t bytes) { m_position += bytes; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
    bool m_ok = true;
};

// Class names compare without regard to case; the predefined atoms stand for their names.
std::wstring NormalClassName(const std::wstring& name) {
    if (name == L"#128") return L"BUTTON";
    if (name == L"#129") return L"EDIT";
    if (name == L"#130") return L"STATIC";
    if (name == L"#131") return L"LISTBOX";
    if (name == L"#132") return L"SCROLLBAR";
    if (name == L"#133") return L"COMBOBOX";
    std::wstring upper = name;
    for (wchar_t& ch : upper) ch = static_cast<wchar_t>(std::towupper(ch));
    return upper;
}

}  // namespace

std::optional<DialogTemplate> LoadDialogTemplate(WORD id, LANGID language) {
    const HMODULE module = GetResourceInstance();
    const HRSRC resource = ::FindResourceExW(module, RT_DIALOG, MAKEINTRESOURCEW(id), language);
    if (resource == nullptr) return std::nullopt;
    const HGLOBAL loaded = ::LoadResource(module, resource);
    const auto* data = static_cast<const std::uint8_t*>(::LockResource(loaded));
    if (data == nullptr) return std::nullopt;
    TemplateReader reader(data, ::SizeofResource(module, resource));

    DialogTemplate result;
    if (reader.Read<std::uint16_t>() != 1 || reader.Read<std::uint16_t>() != 0xFFFF) {
        return std::nullopt;  // not an extended template
    }
    reader.Read<std::uint32_t>();  // help id
    result.exStyle = reader.Read<std::uint32_t>();
    result.style = reader.Read<std::uint32_t>();
    const auto count = reader.Read<std::uint16_t>();
    result.x = reader.Read<short>();
    result.y = reader.Read<short>();
    result.cx = reader.Read<short>();
    result.cy = reader.Read<short>();
    reader.ReadStringOrOrdinal();  // menu
    reader.ReadStringOrOrdinal();  // window class
    result.caption = reader.ReadStringOrOrdinal();
    // These fields exist only with this style bit; reading them without it would consume bytes of
    // the first control.
    if (result.style & DS_SETFONT) {
        result.pointSize = reader.Read<std::uint16_t>();
        reader.Read<std::uint16_t>();  // weight
        reader.Read<std::uint8_t>();   // italic
        reader.Read<std::uint8_t>();   // character set
        result.typeface = reader.ReadStringOrOrdinal();
    }
    for (int i = 0; i < count && reader.Ok(); ++i) {
        // Strings and creation data can end off a DWORD boundary, but each control starts on one.
        reader.AlignToDword();
        TemplateControl control;
        reader.Read<std::uint32_t>();  // help id
        control.exStyle = reader.Read<std::uint32_t>();
        control.style = reader.Read<std::uint32_t>();
        control.x = reader.Read<short>();
        control.y = reader.Read<short>();
        control.cx = reader.Read<short>();
        control.cy = reader.Read<short>();
        control.id = reader.Read<std::uint32_t>();
        control.className = NormalClassName(reader.ReadStringOrOrdinal());
        control.text = reader.ReadStringOrOrdinal();
        // The length word counts the bytes after it; skipping them keeps the next control in step.
        reader.Skip(reader.Read<std::uint16_t>());  // creation data
        result.controls.push_back(control);
    }
    if (!reader.Ok()) return std::nullopt;
    return result;
}
