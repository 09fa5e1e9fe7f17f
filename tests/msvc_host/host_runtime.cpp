// What a program built with Microsoft's compiler gets from the static part of its
// run time, which is not linked here (/nodefaultlib): the allocation operators,
// type_info's vftable (Wine's vcruntime140 does not export it), the root of the
// names that type_info::name() keeps, and the floating-point marker.
#include <new>

extern "C" int _fltused = 0;

__type_info_node __type_info_root_node = {};

namespace {
void* typeInfoDestructor(void* self, unsigned int) { return self; }
} // namespace

extern "C" const void* const typeInfoVftable[1] __asm__("??_7type_info@@6B@");
extern "C" const void* const typeInfoVftable[1] = {reinterpret_cast<const void*>(&typeInfoDestructor)};

type_info::~type_info() noexcept {}

void* operator new(size_t size)
{
    if (void* block = malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
