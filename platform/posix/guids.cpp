#include "platform/platform.h"

// {00000000-0000-0000-C000-000000000046}, as in the Windows SDK's uuid library.
extern const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
