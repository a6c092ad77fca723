#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The Win32 calls of the writer as the tests see them: the executable's own import entries stand in for kernel32's
// and advapi32's, pass everything through by default, and fail where a test asks.
namespace corvane::test {

// The error that the next calls of a kind give, until it is set back to ERROR_SUCCESS.
enum class Call { Rename, Remove, SetOwner };
void failCalls(Call call, DWORD error);

} // namespace corvane::test
