/*
 * Supplies the names and German texts of write steps and outcomes. Steps are looked up in a table
 * indexed by the enumeration's value; outcome texts come from RowOf, with the field names put in
 * where the row has a text for them.
 */
#include "WriteOutcomes.h"

#include <array>

namespace {

struct StepNames {
    WriteStep step;
    const char* name;
    const wchar_t* text;
};

constexpr std::array<StepNames, 6> kStepNames = {{
    {WriteStep::Read, "read", L"Lesen"},
    {WriteStep::Identify, "identify", L"Erkennen"},
    {WriteStep::Check, "check", L"Pr\u00FCfen"},
    {WriteStep::Write, "write", L"Schreiben"},
    {WriteStep::ReadBack, "readBack", L"Zur\u00FCcklesen"},
    {WriteStep::Close, "close", L"Schlie\u00DFen"},
}};

// Runs at compile time, so a reordered step or table row stops the build instead of yielding a
// wrong name.
consteval bool StepNamesInOrder() {
    for (std::size_t i = 0; i < kStepNames.size(); ++i)
        if (static_cast<std::size_t>(kStepNames[i].step) != i) return false;
    return static_cast<std::size_t>(WriteStep::Close) + 1 == kStepNames.size();
}
static_assert(StepNamesInOrder(), "one name per step, in the enumeration's order");

}  // namespace

const char* WriteStepName(WriteStep step) {
    return kStepNames[static_cast<std::size_t>(step)].name;
}

std::wstring WriteStepText(WriteStep step) {
    return kStepNames[static_cast<std::size_t>(step)].text;
}

std::wstring WriteOutcomeText(WriteOutcome outcome, const std::vector<std::string>& fields) {
    const WriteOutcomeRow& row = RowOf(outcome);
    if (fields.empty() || row.textWithFields == nullptr) return row.text;
    std::wstring list;
    for (const std::string& field : fields) {
        if (!list.empty()) list += L", ";
        list += std::wstring(field.begin(), field.end());
    }
    std::wstring text = row.textWithFields;
    // Only the first "{}" is replaced: "a {} b" with x and y gives "a x, y b". A text without it
    // is returned unchanged.
    const std::size_t at = text.find(L"{}");
    return at == std::wstring::npos ? text : text.replace(at, 2, list);
}
