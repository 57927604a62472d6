#pragma once
// Texts the workflows show to the user (German).
#include <cstdint>
#include <string>
#include <vector>

#include "RestoreChoice.h"

inline constexpr const wchar_t* kTextNoPortFound = L"Kein Port gefunden";
inline constexpr const wchar_t* kTextFtErrorCaption = L"FT-Fehler";
inline constexpr const wchar_t* kTextEepromReadFailed = L"Fehler bei FT_EE_Read";
inline constexpr const wchar_t* kTextEepromProgramFailed = L"Fehler bei FT_EE_Program";
inline constexpr const wchar_t* kTextCloseFailed = L"Fehler bei FT_Close";
inline constexpr const wchar_t* kTextLibraryMissing =
    L"Die FTDI-Treiberbibliotheken (FTD2XX.dll, FTChipID.dll) konnten nicht geladen werden. "
    L"Bitte den FTDI-Treiber installieren; ohne ihn lassen sich keine USB-Seriell-Wandler finden.";

// Why the rewrite left a converter alone although its description differs.
inline constexpr const wchar_t* kTextRewriteCaption = L"QV setzen";
std::wstring DevicesChangedText(int row, const std::wstring& listedSerial,
                                const std::wstring& presentSerial);

// OK button, error icon, topmost: MB_OK | MB_ICONERROR | MB_TOPMOST.
inline constexpr std::uint32_t kErrorBoxStyle = 0x00040010;
// OK button, warning icon, topmost: MB_OK | MB_ICONWARNING | MB_TOPMOST.
inline constexpr std::uint32_t kWarningBoxStyle = 0x00040030;
// MB_ICONINFORMATION | MB_TOPMOST
inline constexpr std::uint32_t kInformationBoxStyle = 0x00040040;

// The journal and the read-back of every write.
std::wstring JournalNotWritableText(const std::wstring& folder, const std::wstring& cause,
                                    const std::wstring& serial);
std::wstring JournalOutcomeNotWritableText(const std::wstring& folder, const std::wstring& cause,
                                           const std::wstring& serial);
std::wstring ReadBackDiffersText(const std::wstring& serial, const std::wstring& fields);
std::wstring ReadBackFailedText(const std::wstring& serial);

// The restore of the values a converter held before Pelvaro's last write to it.
inline constexpr const wchar_t* kTextRestoreCaption = L"Zur\u00FCckschreiben";
// The end-of-line station's writes; it shows no boxes, its line takes a message's text.
inline constexpr const wchar_t* kTextStationCaption = L"Station";
std::wstring RestoreNotListedText(const std::wstring& serial);
std::wstring RestoreChangedText(const std::wstring& serial, const std::wstring& fields);
std::wstring RestoreNoEntryText(const std::wstring& serial);
std::wstring RestoreOpenFailedText(const std::wstring& serial);
// Several converters show the serial number, or several writes gave it in different ways, and no
// chip ID tells which belongs to which: the entries, for "--eintrag".
std::wstring RestoreAmbiguousText(const std::wstring& serial,
                                  const std::vector<std::string>& entryIds);
std::wstring RestoreOtherConverterText(const std::wstring& serial, const std::string& entryId);
// The converter has no usable chip ID (or its contents cannot be read), and no entry can be tied
// to it without one: the entries, for "--eintrag".
std::wstring RestoreChipUnknownText(const std::wstring& serial, ChipIdStanding standing,
                                    bool contentsUnreadable,
                                    const std::vector<std::string>& entryIds);
// A named entry whose programming failed or never ended: the converter's contents are unknown.
std::wstring RestoreContentsUnknownText(const std::wstring& serial, const std::string& entryId);
std::wstring JournalNotReadableText(const std::wstring& folder, const std::wstring& cause);

// The question before a restore from the dialog (caption kTextRestoreCaption, Ja/Nein): the
// serial number the converter has now, the strings it gets back (decoded for display) and when
// the write that is undone was made, as the journal keeps it (UTC, ISO 8601).
struct RestoredStringsText {
    std::wstring manufacturer;
    std::wstring manufacturerId;
    std::wstring description;
    std::wstring serialNumber;
};
std::wstring RestoreQuestionText(const std::wstring& serial, const RestoredStringsText& restored,
                                 const std::string& writeTimeUtc);
// Added to the question where the entry carries a chip ID that no listed converter can be told
// by (unreadable or not unique): only the user can say it is the same converter.
std::wstring RestoreChipNotListedNote(std::uint32_t entryChip);

// The converter at a row is not the one, or does not hold the record, that the last scan read
// there: another chip with the same serial number, or fields changed since.
std::wstring ConverterChangedText(int row, const std::wstring& serial, const std::wstring& fields);
std::wstring OtherChipText(int row, const std::wstring& serial, std::uint32_t listedChip,
                           std::uint32_t presentChip);
