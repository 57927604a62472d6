/*
 * Classifies write outcomes and gives each a fixed name. Both functions are plain switches without
 * state, but they treat unlisted values differently: IsFailure takes them as failures, and
 * WriteOutcomeName falls back to "failed".
 */
#include "RewriteResult.h"

bool IsFailure(WriteOutcome outcome) {
    switch (outcome) {
        case WriteOutcome::LeftAlone:
        case WriteOutcome::WouldWrite:
        case WriteOutcome::WrittenAndChecked:
            return false;
        // An outcome added later counts as a failure until it is listed above, so it cannot pass
        // for a success unnoticed.
        default:
            return true;
    }
}

const char* WriteOutcomeName(WriteOutcome outcome) {
    // Has no default, so a compiler that checks enum switches can point out an outcome without a
    // name. The returned literals live as long as the program, and the caller must not free them.
    switch (outcome) {
        case WriteOutcome::LeftAlone:
            return "leftAlone";
        case WriteOutcome::NotReached:
            return "notReached";
        case WriteOutcome::OpenFailed:
            return "openFailed";
        case WriteOutcome::ReadFailed:
            return "readFailed";
        case WriteOutcome::Guard:
            return "guard";
        case WriteOutcome::DescriptionNotStorable:
            return "descriptionNotStorable";
        case WriteOutcome::JournalNotWritable:
            return "journalNotWritable";
        case WriteOutcome::ChangedSinceWrite:
            return "changedSinceWrite";
        case WriteOutcome::NoJournaledWrite:
            return "noJournaledWrite";
        case WriteOutcome::NotListed:
            return "notListed";
        case WriteOutcome::RestoreAmbiguous:
            return "restoreAmbiguous";
        case WriteOutcome::OtherConverter:
            return "otherConverter";
        case WriteOutcome::WouldWrite:
            return "wouldWrite";
        case WriteOutcome::ProgramFailed:
            return "programFailed";
        case WriteOutcome::ReadBackFailed:
            return "readBackFailed";
        case WriteOutcome::ReadBackDiffers:
            return "readBackDiffers";
        case WriteOutcome::WrittenAndChecked:
            return "writtenAndChecked";
        case WriteOutcome::CloseFailed:
            return "closeFailed";
    }
    return "failed";
}
