#include "platform/platform.h"

PRISMEND_EXPORT void* getFilterFactory() { return nullptr; }
