// The writer calls these through its import entries (__imp_...): entries defined here are taken before those of the
// system's import libraries, and hand on to the system's own functions.
#include "windowsseam.h"

#include <aclapi.h>

namespace corvane::test {

namespace {

DWORD failedRenames = ERROR_SUCCESS;
DWORD failedRemovals = ERROR_SUCCESS;
DWORD failedOwners = ERROR_SUCCESS;

template <typename Function> Function systemFunction(const wchar_t *module, const char *name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(module), name)));
}

BOOL WINAPI setFileInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size)
{
    const DWORD error = kind == FileRenameInfo ? failedRenames : kind == FileDispositionInfo ? failedRemovals : 0;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    static const auto system =
        systemFunction<decltype(&SetFileInformationByHandle)>(L"kernel32.dll", "SetFileInformationByHandle");
    return system(file, kind, information, size);
}

DWORD WINAPI setSecurity(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION parts, PSID owner, PSID group,
                         PACL accessList, PACL auditList)
{
    if ((parts & OWNER_SECURITY_INFORMATION) && failedOwners != ERROR_SUCCESS)
        return failedOwners;
    static const auto system = systemFunction<decltype(&SetSecurityInfo)>(L"advapi32.dll", "SetSecurityInfo");
    return system(handle, type, parts, owner, group, accessList, auditList);
}

} // namespace

void failCalls(Call call, DWORD error)
{
    (call == Call::Rename ? failedRenames : call == Call::Remove ? failedRemovals : failedOwners) = error;
}

} // namespace corvane::test

extern "C" {
void *__imp_SetFileInformationByHandle = reinterpret_cast<void *>(&corvane::test::setFileInformation);
void *__imp_SetSecurityInfo = reinterpret_cast<void *>(&corvane::test::setSecurity);
}
