#pragma once

#include <dlfcn.h>

namespace corvane::test {

// The C library's own definition of a call that the seam stands in for.
template <typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace corvane::test
