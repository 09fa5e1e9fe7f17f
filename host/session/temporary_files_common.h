// The table of temporary files that the signal and console handlers read: fixed slots
// of atomic pointers, so that a handler reads it without locks or allocation.
#pragma once

#include "host/session/temporary_files.h"

#include <atomic>

namespace prismend::temporaries {

constexpr int slotCount = 16; // a command holds one or two at a time
extern std::atomic<const TemporaryName*> slots[slotCount];
// Temporaries being created and not yet remembered (CreatingTemporary).
extern std::atomic<int> creating;

// Fills a free slot; false when none is free (the file is then removed only as usual).
bool remember(const TemporaryName* name);
void forget(const TemporaryName* name);

} // namespace prismend::temporaries
