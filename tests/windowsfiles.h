#pragma once

// What the Windows writer's tests ask of the files themselves, beside the writer.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTest>

#include <sddl.h>

#include <string>

namespace corvane::test {

// Owner and access list as Windows writes them down ("O:S-1-5-21-...D:P(A;;FA;;;S-1-5-21-...)").
inline QString securityText(const QString &path, SECURITY_INFORMATION parts)
{
    DWORD size = 0;
    GetFileSecurityW(verbatim(path).toStdWString().c_str(), parts, nullptr, 0, &size);
    QByteArray block(qsizetype(size), '\0');
    wchar_t *text = nullptr;
    if (!size || !GetFileSecurityW(verbatim(path).toStdWString().c_str(), parts, block.data(), size, &size) ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorW(block.data(), SDDL_REVISION_1, parts, &text, nullptr))
        return QStringLiteral("<unreadable>");
    const QString shown = QString::fromWCharArray(text);
    LocalFree(text);
    return shown;
}

inline bool setSecurityText(const QString &path, const QString &text)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.toStdWString().c_str(), SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return false;
    const bool set = SetFileSecurityW(verbatim(path).toStdWString().c_str(), DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    return set;
}

inline DWORD attributesOf(const QString &path)
{
    return GetFileAttributesW(verbatim(path).toStdWString().c_str());
}

inline bool setAttributes(const QString &path, DWORD attributes)
{
    return SetFileAttributesW(verbatim(path).toStdWString().c_str(), attributes);
}

// A symbolic link in `folder` to `target`, a path relative to it. Wine makes nothing with CreateSymbolicLinkW and
// shows Unix links as the files they lead to: there the link is a Unix one, made by ln.
inline bool makeLink(const QString &folder, const QString &link, const QString &target)
{
    const QString linkPath = folder + u'/' + link;
    if (CreateSymbolicLinkW(verbatim(linkPath).toStdWString().c_str(),
                            QDir::toNativeSeparators(target).toStdWString().c_str(),
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        attributesOf(linkPath) != INVALID_FILE_ATTRIBUTES)
        return true;
    // Wine never signals the end of a Unix program: the link is awaited instead.
    return QProcess::startDetached(QStringLiteral("Z:/bin/ln"), {QStringLiteral("-s"), target, link}, folder) &&
           QTest::qWaitFor([&] { return QFileInfo::exists(linkPath); }, 10000);
}

} // namespace corvane::test
