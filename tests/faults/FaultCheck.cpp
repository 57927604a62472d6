/*
 * Supplies the fault matrices with the state a converter should have after a rewrite, and with a
 * readable comparison against the state it does have. The expected state starts as a full copy of
 * the earlier one, so a field not assigned here counts as one the rewrite must leave alone.
 */
#include "FaultCheck.h"

#include "FtScalarFields.h"

ConverterState MakerFormOf(const ConverterState& before, const std::string& requiredDescription) {
    ConverterState after = before;
    after.manufacturer = "Quarnefeld";
    after.manufacturerId = "QV";
    after.description = requiredDescription;
    // "FT000002" becomes "QV000002". The length test is needed because substr throws when its
    // start lies past the end; a serial number of two characters or fewer becomes plain "QV".
    after.serialNumber =
        "QV" + (before.serialNumber.size() > 2 ? before.serialNumber.substr(2) : std::string());
    FT_PROGRAM_DATA& e = after.eeprom;
    e.PnP = 1;
    e.RemoteWakeup = 1;
    e.InvertTXD = e.InvertRXD = e.InvertRTS = e.InvertCTS = 0;
    e.InvertDTR = 1;
    e.InvertDSR = e.InvertDCD = e.InvertRI = 0;
    e.Cbus0 = 3;
    e.Cbus1 = 4;
    e.Cbus2 = 0;
    e.Cbus3 = 1;
    e.Cbus4 = 5;
    return after;
}

std::string DifferenceBetween(const ConverterState& expected, const ConverterState& actual) {
    const auto differs = [](const char* what, const std::string& want, const std::string& got) {
        return what + std::string(": expected \"") + want + "\", got \"" + got + "\"";
    };
    if (expected.manufacturer != actual.manufacturer)
        return differs("manufacturer", expected.manufacturer, actual.manufacturer);
    if (expected.manufacturerId != actual.manufacturerId)
        return differs("manufacturerId", expected.manufacturerId, actual.manufacturerId);
    if (expected.description != actual.description)
        return differs("description", expected.description, actual.description);
    if (expected.serialNumber != actual.serialNumber)
        return differs("serialNumber", expected.serialNumber, actual.serialNumber);
    // Reached only when the four strings agree, so a message naming a scalar field also says the
    // strings matched.
    for (const FtScalarField& field : FtScalarFields()) {
        const std::uint32_t want = ReadFtField(expected.eeprom, field);
        const std::uint32_t got = ReadFtField(actual.eeprom, field);
        if (want != got) {
            return std::string(field.name) + ": expected " + std::to_string(want) + ", got " +
                   std::to_string(got);
        }
    }
    return {};
}
