/*
 * Sorts the station's outcomes into those that ended well and the rest, and gives each the fixed
 * name the JSON lines carry.
 */
#include "StationResult.h"

bool EndedWell(StationOutcome outcome) {
    return outcome == StationOutcome::WrittenAndChecked ||
           outcome == StationOutcome::AlreadyRequired || outcome == StationOutcome::NoDeviceKnown;
}

const char* StationOutcomeName(StationOutcome outcome) {
    switch (outcome) {
        case StationOutcome::WrittenAndChecked:
            return "writtenAndChecked";
        case StationOutcome::AlreadyRequired:
            return "alreadyRequired";
        case StationOutcome::NoDeviceKnown:
            return "noDeviceKnown";
        case StationOutcome::Unplugged:
            return "unplugged";
        case StationOutcome::Failed:
            return "failed";
        case StationOutcome::SerialAmbiguous:
            return "serialAmbiguous";
        case StationOutcome::CutShort:
            return "cutShort";
    }
    // Reached only by a value that is none of the enumerators; it is named a failure, in keeping
    // with EndedWell, which is false for it too.
    return "failed";
}
