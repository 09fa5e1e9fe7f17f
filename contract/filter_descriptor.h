// The record that describes one filter to the host.
#pragma once

#include "platform/platform.h"

#include <cstddef>

namespace Tarnix {

struct FilterDescriptor {
    WCHAR name[34];        // display name, zero-terminated, at most 33 characters
    WCHAR modulePath[260]; // zero except in an instance's getDescriptor
    uint32_t categoryCode;
};
static_assert(sizeof(FilterDescriptor) == 592);
static_assert(offsetof(FilterDescriptor, modulePath) == 68);
static_assert(offsetof(FilterDescriptor, categoryCode) == 588);

// A descriptor with every byte zero but the name (cut to 33 characters) and the category.
FilterDescriptor makeFilterDescriptor(const WString& name, uint32_t categoryCode);

} // namespace Tarnix
