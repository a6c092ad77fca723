#pragma once

#include "files/fileidentity.h"

#include <QByteArray>

#include <sys/stat.h>

namespace corvane {

// What a folder's volume tells of its names and files, asked once per folder an action writes in.
struct VolumeTraits {
    bool ignoresCase = false;   // two spellings that differ in case may name one file
    bool ignoresForm = true;    // where it ignores case, "é" composed and decomposed are also one name
    bool inodesPerName = false; // each spelling may have an inode of its own, so inodes cannot tell files apart
    bool appendOnly = false;    // names can be added but never removed (chattr +a)
    bool immutable = false;     // no name can be added or removed (chattr +i)
};

// `folder` is an O_PATH descriptor. Where the volume does not say whether it ignores case, it is taken to.
VolumeTraits volumeTraits(int folder);

// fstatat() without following a link in the last place, that gives the file's attributes (STATX_ATTR_APPEND,
// STATX_ATTR_IMMUTABLE) in the same call; 0 for them where the kernel has no statx().
int statAt(int folder, const QByteArray &name, struct stat &status, quint64 &attributes);

// Whether the volume of the open file `descriptor` may give each spelling of a name an inode of its own.
bool hasInodesPerName(int descriptor);

// A name as a volume that ignores case compares it: case folded, and composed where it ignores the form too.
QByteArray foldedName(const QByteArray &name, bool ignoresForm);

// The path of the file or folder open as `descriptor` from the root of its volume, as the kernel resolved it, so
// that a folder reached through a bind mount or a link gives the same path. Empty, with errno set, where the kernel
// cannot say.
QByteArray volumePath(int descriptor, dev_t device);

// Adds to `identity` the key by which a volume whose inodes cannot be trusted tells its files apart: the path from
// the volume's root, folded as exFAT and NTFS fold names. Fails, with errno set, where that path cannot be had.
bool addPathKey(FileIdentity &identity, const QByteArray &volumePath);

} // namespace corvane
