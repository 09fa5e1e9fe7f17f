#pragma once

#include "platform/platform.h"

// The instance handle that the library entry received; every string lookup passes it.
extern HINSTANCE moduleHandle;
