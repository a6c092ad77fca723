// What a replacement keeps of the file it replaces on Windows: its owner, group and access list, read and given
// through handles.
#include "files/security_windows.h"
#include "files/handles_windows.h"

#include <aclapi.h>

namespace corvane {

// Opens the file once and takes its security, and on request its hidden and system attributes,
// through that one handle. The owner, group and list pointers it fills point into the block at
// `descriptor`, so they last only as long as the Security. The functions below hand those pointers
// on to a new file.
DWORD readSecurity(const QString &fullPath, Security &security, DWORD *attributes)
{
    const HANDLE handle =
        openShared(fullPath, READ_CONTROL | (attributes ? FILE_READ_ATTRIBUTES : 0),
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError();
    DWORD error = GetSecurityInfo(
        handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        &security.owner, &security.group, &security.accessList, nullptr, &security.descriptor);
    // Attributes are extra: if this query fails, `*attributes` keeps the caller's value and the
    // result is still ERROR_SUCCESS.
    FILE_BASIC_INFO basic{};
    if (error == ERROR_SUCCESS && attributes &&
        GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        *attributes = basic.FileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    CloseHandle(handle);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (error == ERROR_SUCCESS && !GetSecurityDescriptorControl(security.descriptor, &control, &revision))
        error = GetLastError();
    // After a failure `control` is still 0, so this gives true, the default.
    security.inherits = !(control & SE_DACL_PROTECTED);
    return error;
}

bool describeAccessList(const Security &security, SECURITY_DESCRIPTOR &descriptor)
{
    // The list is pointed to, not copied, so `security` must outlive `descriptor`. A null list is
    // marked as absent, not as a list that grants everyone access.
    return InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(&descriptor, security.accessList != nullptr, security.accessList, FALSE) &&
           SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, security.inherits ? 0 : SE_DACL_PROTECTED);
}

DWORD keepAccessList(HANDLE file, const Security &security)
{
    const SECURITY_INFORMATION inheritance =
        security.inherits ? UNPROTECTED_DACL_SECURITY_INFORMATION : PROTECTED_DACL_SECURITY_INFORMATION;
    return SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | inheritance, nullptr, nullptr,
                           security.accessList, nullptr);
}

DWORD keepOwner(HANDLE file, const Security &security)
{
    const DWORD error = SetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION,
                                        security.owner, security.group, nullptr, nullptr);
    // Only these two refusals count as success; ERROR_ACCESS_DENIED, for one, still reaches the
    // caller.
    return error == ERROR_INVALID_OWNER || error == ERROR_PRIVILEGE_NOT_HELD ? ERROR_SUCCESS : error;
}

} // namespace corvane
