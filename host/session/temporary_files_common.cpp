/*
 * A slot is free while it holds null; compare-and-exchange claims and clears slots, so threads
 * need no lock.
 */
#include "host/session/temporary_files_common.h"

namespace prismend::temporaries {

std::atomic<const TemporaryName*> slots[slotCount];
std::atomic<int> creating{0};

bool remember(const TemporaryName* name)
{
    for (std::atomic<const TemporaryName*>& slot : slots) {
        const TemporaryName* empty = nullptr;
        if (slot.compare_exchange_strong(empty, name))
            return true;
    }
    return false;
}

void forget(const TemporaryName* name)
{
    for (std::atomic<const TemporaryName*>& slot : slots) {
        // Matches the address, not the characters, so pass the same pointer that was remembered.
        const TemporaryName* held = name;
        if (slot.compare_exchange_strong(held, nullptr))
            return;
    }
}

} // namespace prismend::temporaries
