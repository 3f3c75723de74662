// A shared library that the program opens at the first call of one of its
// functions instead of at launch. cmake/ShambleLazyLibraries.cmake makes, for
// each function the library exports, an entry point of the same name that
// jumps to the address in the library's table; the first call of each one
// finds the table slot empty and comes here, through shamble_lazy_enter,
// which keeps every argument register (and the stack) as the caller left it.
#pragma once

#include <mutex>

namespace shamble_app {

struct LazyLibrary {
    constexpr LazyLibrary(const char* soname_, const char* names_, const unsigned* offsets_, void** addresses_,
                          unsigned count_)
        : soname(soname_), names(names_), offsets(offsets_), addresses(addresses_), count(count_) {}

    const char* soname;
    const char* names;         // the functions' names, each ending in NUL
    const unsigned* offsets;   // where each name starts in `names`
    void** addresses;          // found so far; the entry points read them
    unsigned count;
    std::once_flag opened;
    void* handle = nullptr;
};

}  // namespace shamble_app

// The address of function `index` of `lib`, opening the library on its first
// call from any thread. A library or function that cannot be found ends the
// program with a message naming it: the call cannot go anywhere.
extern "C" __attribute__((visibility("hidden"))) void* shamble_lazy_resolve(shamble_app::LazyLibrary* lib, unsigned index);
