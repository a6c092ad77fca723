/*
 * Sends a folder to a replaceable function or, while none is set, to the desktop as a file URL.
 */
#include "controls/openfolder.h"

#include <QDesktopServices>
#include <QUrl>

namespace corvane {

namespace {

std::function<void(const QString &)> &opener()
{
    // Built empty on first call, then shared by both functions below.
    static std::function<void(const QString &)> replacement;
    return replacement;
}

} // namespace

void openFolder(const QString &folder)
{
    if (opener())
        opener()(folder);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void setFolderOpener(std::function<void(const QString &folder)> replacement)
{
    opener() = std::move(replacement);
}

} // namespace corvane
