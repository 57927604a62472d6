// Compiled for i686 only, with -fsyntax-only: the record's static_asserts for the 32-bit layout
// run on every build even though the program itself is 64-bit.
#include "FtProgramData.h"

static_assert(sizeof(void*) == 4, "this check must be compiled for a 32-bit target");
