#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace corvane {

// Which file a path leads to, as the system tells files apart: device and inode on POSIX, volume serial number and
// file ID on Windows. A file that does not exist yet is known by the folder it will be created in and its name.
struct FileIdentity {
    quint64 device = 0;
    quint64 index = 0;
#ifdef Q_OS_WIN
    quint64 indexHigh = 0; // the upper half of a 128-bit file ID
#endif
    QByteArray name; // only for a file still to be created

    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

} // namespace corvane
