// The program's one application object, constructed before the entry point runs.
#include "PelvaroApp.h"

CPelvaroApp theApp;
