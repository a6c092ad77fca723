// A file the layer opened, read and written on its Windows handle itself: a failure keeps the system's own reason
// rather than a C runtime's guess at it.
#include "files/handles_windows.h"
#include "files/openedfile.h"
#include "files/reasons_windows.h"

#include <algorithm>

namespace corvane {

qint64 OpenedFile::readData(char *data, qint64 maxSize)
{
    DWORD got = 0;
    if (ReadFile(handleOf(handle()), data, DWORD(std::min<qint64>(maxSize, 1 << 30)), &got, nullptr))
        return qint64(got);
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE)
        return 0;
    setErrorString(windowsReason(error));
    return -1;
}

qint64 OpenedFile::writeData(const char *data, qint64 size)
{
    DWORD put = 0;
    if (WriteFile(handleOf(handle()), data, DWORD(std::min<qint64>(size, 1 << 30)), &put, nullptr))
        return qint64(put);
    setErrorString(windowsReason(GetLastError()));
    return -1;
}

} // namespace corvane
