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
    // Where the volume ignores case: the name or path as it compares them, folded. Two identities on one device with
    // the same key are one file, whatever their inodes say.
    QByteArray folded = {};

    friend bool operator==(const FileIdentity &a, const FileIdentity &b)
    {
        if (a.device != b.device)
            return false;
        if (!a.folded.isEmpty() && a.folded == b.folded)
            return true;
        return a.index == b.index && a.name == b.name;
    }
};

} // namespace corvane
