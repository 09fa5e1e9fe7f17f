// The module's localised strings.
#pragma once

#include "platform/platform.h"

// The string of the resource id in the resource language of the moment, loaded into
// a buffer of 256 wide characters; empty if the id is missing.
WString loadResourceString(UINT id);
