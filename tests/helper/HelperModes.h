#pragma once

// Modes of the crash-test helper: each lives in its own file and registers itself by name.
using HelperModeFunction = int (*)(int argc, char** argv);

bool registerHelperMode(const char* name, HelperModeFunction run);
