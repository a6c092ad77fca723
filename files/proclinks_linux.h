#pragma once

#include "files/failure.h"
#include "files/fileidentity.h"

#include <QByteArray>
#include <QString>

namespace corvane {

// The link by which /proc reaches this process's open `descriptor`: the one way to some calls on an O_PATH
// descriptor, and for an ordinary user to name a file that has none.
inline QByteArray descriptorLink(int descriptor)
{
    return "/proc/self/fd/" + QByteArray::number(descriptor);
}

// Whether /proc gives this process's open descriptors such links; a container may have no /proc.
bool hasDescriptorLinks();

// The kernel makes up the links under /proc (/proc/PID/fd/N, which /dev/fd/N and /dev/stdout lead to): their text
// describes a file and need not be a path to it ("pipe:[4026]", "/music/a.mp3 (deleted)").
bool holdsMadeUpLinks(int folder);

// The file such a link `name` in `folder` leads to, as the kernel follows it. Only a regular file that still has a
// name may be replaced.
[[nodiscard]] Expected<FileIdentity> followMadeUpLink(int folder, const QByteArray &name, const QString &path);

} // namespace corvane
