#pragma once

#include "files/fileidentity.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>
#include <sys/vfs.h>

namespace corvane {

// A path as the kernel takes it: the UTF-8 of its text.
inline QByteArray nativeName(const QString &path)
{
    return path.toUtf8();
}

FileIdentity identityOf(const struct stat &status);

// Adds to the identity of the open file `descriptor` its folded path where the volume's inodes cannot tell files
// apart. False, with errno set, where that path cannot be had: the inode alone would call the file "different".
bool addVolumeKey(int descriptor, FileIdentity &identity);

// File systems whose files the kernel makes up as they are read: their length says nothing of what a read gives.
bool isGeneratedFileSystem(const struct statfs &fs);

// A file that no name leads to any more, reached through a link that the kernel keeps for an open descriptor
// (/proc/PID/fd/N). FUSE file systems may report no links for files that have names, so there a count says nothing.
bool isDeleted(const struct stat &status, const struct statfs &fs);

} // namespace corvane
