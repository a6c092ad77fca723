#pragma once

#include <QString>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace corvane {

// The security of the file an output replaces: its owner, group and access list, in one block that LocalFree()
// releases.
struct Security {
    Security() = default;
    Security(const Security &) = delete;
    Security &operator=(const Security &) = delete;
    ~Security() { LocalFree(descriptor); }

    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PSID owner = nullptr;
    PSID group = nullptr;
    PACL accessList = nullptr;
    bool inherits = true; // takes the entries its folder hands down
};

// ERROR_SUCCESS, or the reason the security could not be read. Where `attributes` is given, the file's hidden and
// system attributes are read through the same handle, and written there where the file system tells them.
DWORD readSecurity(const QString &fullPath, Security &security, DWORD *attributes = nullptr);

// Makes `descriptor` hold the old file's access list, shut to its folder's entries where that was, for a file to be
// created with; false with GetLastError() set where it cannot.
bool describeAccessList(const Security &security, SECURITY_DESCRIPTOR &descriptor);

// Gives the file being written the access list the old file holds now: the owner may have changed it meanwhile.
DWORD keepAccessList(HANDLE file, const Security &security);

// Gives the new file the old one's owner and group. Where the writer may not give a file away (only an
// administrator may), the writer owns it: as on any system, and with the old file's access list all the same.
DWORD keepOwner(HANDLE file, const Security &security);

} // namespace corvane
