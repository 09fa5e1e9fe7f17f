// The module's localised strings.
#pragma once

#include "platform/platform.h"

// The instance handle that the library entry received; every string lookup passes it.
extern HINSTANCE moduleHandle;

// The string of the resource id in the resource language of the moment, loaded into
// a buffer of 256 wide characters; empty if the id is missing.
WString loadResourceString(UINT id);
