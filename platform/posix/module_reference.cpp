#include "platform/thread.h"

#include <dlfcn.h>

namespace platform {

namespace {

void anchor() {}

} // namespace

// dladdr names the file that holds this code, and dlopen of that name with RTLD_NOLOAD
// counts one more reference to it where it is already loaded: a program's own file,
// which is no library, is not found and takes none.
ModuleReference::ModuleReference()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&anchor), &info) && info.dli_fname && info.dli_fname[0])
        module = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

ModuleReference::~ModuleReference()
{
    if (module)
        dlclose(module);
}

} // namespace platform
