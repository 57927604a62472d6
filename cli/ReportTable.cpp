/*
 * Lays out a RunReport as German text for the console. For the list command ReportTable prints one
 * table of the converters and below it how their identification attempts ended. For the other
 * commands it prints a RewriteBlock per converter, then a table of the rows read by the closing
 * scan. Strings that come from a converter, the system or a message are passed through VisibleText
 * or VisibleMessage on their way into the text, so a new line that shows such a string needs the
 * same step.
 */
#include "ReportTable.h"

#include <algorithm>
#include <array>

#include "ControlEscape.h"
#include "DeviceIdentification.h"
#include "DeviceListCells.h"
#include "EepromFields.h"
#include "FtStatusCodes.h"
#include "Utf8.h"

namespace {

// In the column order of ListRow, because TableOf pairs headings and cells by position and prints
// this array as if it were a row.
const std::array<std::wstring, 5> kHeadings = {L"Port", L"Typ", L"Aktuelle Bezeichnung",
                                               L"Zukünftige Bezeichnung", L"Serial"};

// The comparison comes before the subtraction because the sizes are unsigned and would wrap
// around. Text that is already wide enough is returned whole, never cut.
std::wstring Padded(const std::wstring& text, std::size_t width) {
    return text + std::wstring(width > text.size() ? width - text.size() : 0, L' ');
}

// The list's cells hold the converter's strings and the port's name: shown visibly.
std::wstring TableOf(std::vector<ListRow> rows) {
    // Done before measuring, since making a character visible can lengthen a cell. The rows are
    // the function's own copy, so the report keeps the original strings.
    for (ListRow& row : rows)
        for (std::wstring& cell : row) cell = VisibleText(cell);
    std::array<std::size_t, 5> widths{};
    // A column is as wide as its heading or its longest cell: "Port" with the cells "COM3" and
    // "COM12" gives 5, and with the two separating spaces the next column starts at offset 7.
    // Without rows the headings alone set the widths.
    for (std::size_t column = 0; column < widths.size(); ++column) {
        widths[column] = kHeadings[column].size();
        for (const ListRow& row : rows)
            widths[column] = std::max(widths[column], row[column].size());
    }
    auto line = [&widths](const ListRow& cells) {
        std::wstring text;
        for (std::size_t column = 0; column < cells.size(); ++column) {
            // The last column is not padded, so lines get no trailing fill.
            const bool last = column + 1 == cells.size();
            text += last ? cells[column] : Padded(cells[column], widths[column]) + L"  ";
        }
        return text + L"\n";
    };
    std::wstring text = line(kHeadings);
    for (const ListRow& row : rows) text += line(row);
    return text;
}

std::wstring OutcomeText(const ConverterReport& converter) {
    switch (converter.outcome) {
        case ConverterOutcome::Listed:
            return L"gelesen";
        case ConverterOutcome::NothingToDo:
            return L"nichts zu tun";
        case ConverterOutcome::Written:
            return L"geschrieben und geprüft";
        case ConverterOutcome::WouldWrite:
            return L"würde geschrieben (Probe, nichts geschrieben)";
        case ConverterOutcome::NotReached:
            return L"nicht bearbeitet (abgebrochen)";
        case ConverterOutcome::Failed:
            // Leaves the switch because this text is put together from parts: the step "open"
            // without a library failure gives "fehlgeschlagen (open)", and with one the status
            // follows after a comma.
            break;
    }
    std::wstring text = L"fehlgeschlagen (" + converter.failedStep;
    // The library's own word for why, as support asks for it.
    if (converter.libraryFailure) {
        // Widened char by char, which is right only for ASCII text.
        const std::string status = FtStatusText(converter.libraryFailure->status);
        text += L", " + std::wstring(status.begin(), status.end());
    }
    return text + L")";
}

// "stick: keine Antwort; handUnit: erkannt", the attempts in the order they ended.
std::wstring AttemptsText(const std::vector<IdentificationAttempt>& attempts) {
    std::wstring text;
    for (const IdentificationAttempt& attempt : attempts) {
        const std::string kind = DeviceKindName(attempt.typeCode);
        // The system's words for its error come from outside too.
        text += (text.empty() ? L"" : L"; ") + std::wstring(kind.begin(), kind.end()) + L": " +
                VisibleText(AttemptEndText(attempt.outcome));
    }
    return text;
}

// Below the list: per converter with a port, how each identification attempt ended.
std::wstring AttemptsBlock(const std::vector<ConverterReport>& converters) {
    std::wstring text;
    for (const ConverterReport& converter : converters) {
        // Converters without attempts get no line, and if none has any, the heading is dropped
        // too.
        if (converter.attempts.empty()) continue;
        text += L"  Wandler " + std::to_wstring(converter.index) + L", " +
                VisibleText(converter.port.WideText()) + L": " + AttemptsText(converter.attempts) +
                L"\n";
    }
    return text.empty() ? text : L"\nErkennung:\n" + text;
}

std::wstring StringsLine(const EepromSnapshot& snapshot) {
    return L"\"" + VisibleText(snapshot.description) + L"\", Serial \"" +
           VisibleText(snapshot.serialNumber) + L"\", Hersteller \"" +
           VisibleText(snapshot.manufacturer) + L"\" (" + VisibleText(snapshot.manufacturerId) +
           L")";
}

// Optional parts get a line only when present, so a converter that failed early has a short block;
// the heading and the result are printed in each case.
std::wstring RewriteBlock(const RunReport& report, const ConverterReport& converter) {
    const ListRow& row = converter.listed;
    std::wstring text = L"Wandler " + std::to_wstring(converter.index) + L": " +
                        VisibleText(row[kColumnPort]) + L", Typ " + VisibleText(row[kColumnType]) +
                        L"\n";
    if (!converter.attempts.empty())
        text += L"  Erkennung:     " + AttemptsText(converter.attempts) + L"\n";
    if (converter.before) text += L"  gelesen:       " + StringsLine(*converter.before) + L"\n";
    if (converter.written) {
        // A probe fills the same record without programming it, so only the label tells a planned
        // write from a real one.
        text += (report.probe ? L"  zu schreiben:  " : L"  geschrieben:   ") +
                StringsLine(*converter.written) + L"\n";
        if (converter.before) {
            // Lists just the fields that differ, old value first. Names shorter than 16 characters
            // are padded so that the old values line up.
            for (const FieldChange& change : ChangedFields(*converter.before, *converter.written))
                text += L"    " + Padded(change.name, 16) + VisibleText(change.before) + L" -> " +
                        VisibleText(change.after) + L"\n";
        }
    }
    // Shown only when fields differ.
    if (converter.readBack && !converter.differingFields.empty())
        text += L"  zurückgelesen: " + StringsLine(*converter.readBack) + L"\n";
    // Tested apart from the read-back record, as the differing fields can also come from the guard
    // or from a restore's comparison, where there may be no such record.
    if (!converter.differingFields.empty()) {
        std::wstring fields;
        for (const std::string& field : converter.differingFields)
            fields += (fields.empty() ? L"" : L", ") + VisibleText(FromUtf8(field));
        text += L"  abweichend:    " + fields + L"\n";
    }
    if (!converter.journalEntry.empty())
        text += L"  Protokoll:     " + VisibleText(FromUtf8(converter.journalEntry)) + L"\n";
    if (converter.after) text += L"  danach:        " + StringsLine(*converter.after) + L"\n";
    for (const RunMessage& message : converter.messages)
        text += L"  Meldung:       " + VisibleMessage(message.caption) + L": " +
                VisibleMessage(message.text) + L"\n";
    return text + L"  Ergebnis:      " + OutcomeText(converter) + L"\n";
}

}  // namespace

std::wstring ReportTable(const RunReport& report) {
    std::wstring text;
    if (report.command == CliCommand::List) {
        std::vector<ListRow> rows;
        for (const ConverterReport& converter : report.converters) rows.push_back(converter.listed);
        text = TableOf(rows) + AttemptsBlock(report.converters);
    } else {
        for (const ConverterReport& converter : report.converters)
            text += RewriteBlock(report, converter) + L"\n";
        // Only converters with a row from the closing scan enter this table, so it can be shorter
        // than the list of blocks above, and it is left out when there are none.
        std::vector<ListRow> after;
        for (const ConverterReport& converter : report.converters)
            if (converter.listedAfter) after.push_back(*converter.listedAfter);
        if (!after.empty()) text += L"Liste danach:\n" + TableOf(after);
    }
    if (report.interrupted) text += L"Abgebrochen: nicht alle Wandler wurden bearbeitet.\n";
    return text;
}
