#include "UserTexts.h"

namespace {

std::wstring Quoted(const std::wstring& text) {
    return L"\u201E" + text + L"\u201C";
}

}  // namespace

std::wstring DevicesChangedText(int row, const std::wstring& listedSerial,
                                const std::wstring& presentSerial) {
    return L"Die angeschlossenen Wandler haben sich seit der letzten Suche ge\u00E4ndert: Unter "
           L"Nummer " +
           std::to_wstring(row) + L" steckt jetzt der Wandler mit der Seriennummer " +
           Quoted(presentSerial) + L" statt " + Quoted(listedSerial) +
           L".\n\nWandler, die nicht mehr zu ihrer Zeile passen, werden nicht beschrieben. Nach "
           L"der folgenden neuen Suche bitte erneut \u201EQV setzen\u201C w\u00E4hlen.";
}

std::wstring DescriptionTooLongText(int row, const std::wstring& description) {
    return L"Die Bezeichnung " + Quoted(description) + L" f\u00FCr Wandler " +
           std::to_wstring(row) +
           L" ist l\u00E4nger als die 63 Zeichen, die das EEPROM aufnimmt. Sie wird nicht "
           L"gek\u00FCrzt; der Wandler wurde nicht beschrieben.";
}

std::wstring DescriptionNotEncodableText(int row, const std::wstring& description) {
    return L"Die Bezeichnung " + Quoted(description) + L" f\u00FCr Wandler " +
           std::to_wstring(row) +
           L" enth\u00E4lt Zeichen, die sich im EEPROM nicht speichern lassen. Der Wandler wurde "
           L"nicht beschrieben.";
}
