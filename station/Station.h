#pragma once
// The end-of-line station: watches the attached converters and brings each one that appears
// into the maker's form without a click. A converter is known by its serial number; each is
// read, its device identified (side by side with other new ones), and written where its
// description is not the one its device requires, journaled first and read back after. One
// line per converter as it is done; a converter pulled out and plugged in again is taken anew.
#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

#include "AnsiCodec.h"
#include "ConcurrentIdentification.h"
#include "ConverterLibrary.h"
#include "DeviceIdentification.h"
#include "Journal.h"
#include "StationResult.h"

struct StationServices {
    IConverterLibrary& library;
    const IAnsiCodec& codec;
    // One identifier, with a link of its own, per converter identified.
    IIdentifierFactory& identifiers;
    IRewriteJournal& journal;
    // Set by Ctrl+C or a closing console: the converter in hand is finished, identifications
    // are aborted, and the station ends.
    const std::atomic<bool>& interrupted;
    // Told each converter's line as soon as it is done, on the station's thread.
    std::function<void(const StationConverter&)> converterDone;
    // How often the converters are listed.
    std::chrono::milliseconds watchInterval{500};
    // Empty: std::thread.
    ThreadStarter startThread = {};
    // Told after each round whether the converters could be listed.
    std::function<void(bool listed)> watched = {};
    // Asked before each write, before the converter is opened: why no converter may be written
    // now (the settings require the line's database and it is not reached); empty: it may.
    std::function<std::wstring()> writeRefusal = {};
};

struct StationRun {
    std::vector<StationConverter> converters;  // in the order their lines went out
    // Rounds in which the converters could not be listed (the library refused the count or a
    // serial number); the station tries again at the next.
    int watchFailures = 0;
};

// Runs until `interrupted` is set.
StationRun RunStation(const StationServices& services);
