#include "ConverterProblemTexts.h"

#include <gtest/gtest.h>

#include <string>

#include "TextPattern.h"

namespace {

ConverterProblem ProblemAt(ConverterFault fault, std::string node = "/dev/bus/usb/001/004") {
    ConverterProblem problem;
    problem.fault = fault;
    problem.node = std::move(node);
    problem.library = LibFtdiError{-1, "usb_open() failed"};
    return problem;
}

Ft232rImageProblem ImageFault(Ft232rImageFault fault) {
    Ft232rImageProblem problem;
    problem.fault = fault;
    return problem;
}

struct WordedCause {
    const char* name;
    ConverterProblem problem;
    const wchar_t* text;
};

TEST(ConverterProblemTexts, EachCauseIsWordedWithItsNodeAndLibraryDescription) {
    ConverterProblem unreadable = ProblemAt(ConverterFault::EepromUnreadable);
    unreadable.image = ImageFault(Ft232rImageFault::NotAStringDescriptor);
    unreadable.image->string = Ft232rString::SerialNumber;
    ConverterProblem damaged = ProblemAt(ConverterFault::EepromUnreadable);
    damaged.image = ImageFault(Ft232rImageFault::ChecksumWrong);
    damaged.image->checksumRead = 4660;
    damaged.image->checksumComputed = 43981;
    ConverterProblem notHeld = ProblemAt(ConverterFault::TargetNotHeld);
    notHeld.image = ImageFault(Ft232rImageFault::ValuesNotStorable);
    notHeld.image->fields = {"MaxPower", "Cbus2"};
    ConverterProblem outside = ProblemAt(ConverterFault::ChangesOutsideFields);
    outside.offsets = {0x00, 0x07, 0x16, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66};
    ConverterProblem nothingWritten = ProblemAt(ConverterFault::UnreadableNothingWritten);
    nothingWritten.image = ImageFault(Ft232rImageFault::StringsTooLong);
    nothingWritten.image->space = 102;

    const WordedCause cases[] = {
        {"libusb", ProblemAt(ConverterFault::UsbNotStarted, ""),
         L"Die USB-Bibliothek (libusb) lie\u00DF sich nicht starten; ohne sie erreicht "
         L"Pelvaro keinen Wandler."},
        {"listing", ProblemAt(ConverterFault::ListingFailed, ""),
         L"Die USB-Ger\u00E4te lie\u00DFen sich nicht auflisten: usb_open() failed."},
        {"access", ProblemAt(ConverterFault::AccessDenied),
         L"Pelvaro darf den Wandler /dev/bus/usb/001/004 nicht \u00F6ffnen. Die udev-Regel von "
         L"Pelvaro gibt ihn der Gruppe plugdev und dem angemeldeten Benutzer frei: Paket "
         L"installieren, Benutzer in die Gruppe plugdev aufnehmen, neu anmelden und den Wandler "
         L"neu einstecken. Es wurde nichts geschrieben."},
        {"open", ProblemAt(ConverterFault::OpenFailed),
         L"Der Wandler /dev/bus/usb/001/004 lie\u00DF sich nicht \u00F6ffnen: usb_open() "
         L"failed."},
        {"read", ProblemAt(ConverterFault::EepromReadFailed),
         L"Das EEPROM des Wandlers an /dev/bus/usb/001/004 lie\u00DF sich nicht lesen: "
         L"usb_open() failed."},
        {"unreadable", unreadable,
         L"Das EEPROM des Wandlers /dev/bus/usb/001/004 ist nicht lesbar: Der Eintrag "
         L"\u201ESeriennummer\u201C ist kein USB-Textdeskriptor."},
        {"damaged", damaged,
         L"Das EEPROM des Wandlers /dev/bus/usb/001/004 ist nicht lesbar: Die Pr\u00FCfsumme "
         L"des EEPROMs stimmt nicht (gelesen 4660, berechnet 43981). Sein Inhalt ist "
         L"besch\u00E4digt, wie ein abgebrochenes Schreiben ihn hinterl\u00E4sst. Hat Pelvaro "
         L"ihn zuletzt beschrieben, schreibt \"pelvaro-cli wiederherstellen --serial "
         L"<Seriennummer davor>\" (oder mit \"--eintrag KENNUNG\") die Werte davor aus dem "
         L"Protokoll zur\u00FCck."},
        {"nothing written", nothingWritten,
         L"Das EEPROM des Wandlers /dev/bus/usb/001/004 ist nicht lesbar, es wurde nichts "
         L"geschrieben: Hersteller, Beschreibung und Seriennummer zusammen sind zu lang f\u00FCr "
         L"das EEPROM eines FT232R (102 Bytes Platz)."},
        {"not held", notHeld,
         L"Nichts geschrieben auf /dev/bus/usb/001/004: Ein FT232R kann diese Werte nicht "
         L"speichern: MaxPower, Cbus2."},
        {"outside", outside,
         L"Nichts geschrieben auf /dev/bus/usb/001/004: das neue EEPROM-Abbild \u00E4nderte "
         L"Bytes au\u00DFerhalb der gesetzten Felder (0x00, 0x07, 0x16, 0x60, 0x61, 0x62, 0x63, "
         L"0x64 (und 2 weitere))."},
        {"image not taken", ProblemAt(ConverterFault::ImageNotTaken),
         L"Nichts geschrieben auf /dev/bus/usb/001/004: libftdi nahm das EEPROM-Abbild nicht an "
         L"(usb_open() failed)."},
        {"write", ProblemAt(ConverterFault::WriteFailed),
         L"Das Schreiben des EEPROMs von /dev/bus/usb/001/004 schlug fehl: usb_open() failed."},
        {"not an FT232R", ProblemAt(ConverterFault::NotFt232r),
         L"Der Wandler /dev/bus/usb/001/004 ist kein FT232R; Pelvaro beschreibt nur dessen "
         L"EEPROM."},
    };
    for (const WordedCause& c : cases) EXPECT_EQ(ConverterProblemText(c.problem), c.text) << c.name;
}

TEST(ConverterProblemTexts, AStringFaultNamesTheStringAsTheTechnicianKnowsIt) {
    const struct {
        Ft232rImageFault fault;
        Ft232rString string;
        const wchar_t* text;
    } cases[] = {
        {Ft232rImageFault::StringOutsideImage, Ft232rString::Manufacturer,
         L"Der Eintrag \u201EHersteller\u201C zeigt aus dem EEPROM hinaus."},
        {Ft232rImageFault::CharacterNotWritable, Ft232rString::Description,
         L"Der Eintrag \u201EBeschreibung\u201C enth\u00E4lt ein Zeichen, das Pelvaro nicht "
         L"unver\u00E4ndert zur\u00FCckschreiben k\u00F6nnte."},
        {Ft232rImageFault::StringTooLong, Ft232rString::SerialNumber,
         L"Der Eintrag \u201ESeriennummer\u201C ist l\u00E4nger, als Pelvaro ihn f\u00FChren "
         L"kann."},
    };
    for (const auto& c : cases) {
        Ft232rImageProblem problem = ImageFault(c.fault);
        problem.string = c.string;
        EXPECT_EQ(Ft232rImageProblemText(problem), c.text);
    }
    Ft232rImageProblem occupied = ImageFault(Ft232rImageFault::SpaceHoldsData);
    occupied.offsets = {0x58};
    EXPECT_EQ(Ft232rImageProblemText(occupied),
              L"Die neuen Texte br\u00E4uchten Platz im EEPROM, in dem schon Daten stehen "
              L"(Bytes 0x58).");
}

TEST(TextPattern, FillsEachNamedGapAndLeavesValuesAsTheyAre) {
    EXPECT_EQ(FillTextPattern(L"{a} und {b}, {a}.", {{L"a", L"eins"}, {L"b", L"{a}"}}),
              L"eins und {a}, eins.");
    EXPECT_EQ(FillTextPattern(L"{c} {offen", {{L"a", L"eins"}}), L"{c} {offen");
    EXPECT_EQ(FillTextPattern(L"", {{L"a", L"eins"}}), L"");
}

}  // namespace
