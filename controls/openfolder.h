#pragma once

#include <QString>

#include <functional>

namespace corvane {

// Shows a folder in the system's file manager, through the desktop's own handler for folders.
void openFolder(const QString &folder);

// For tests: what openFolder() does in place of asking the desktop; an empty function asks it again.
void setFolderOpener(std::function<void(const QString &folder)> opener);

} // namespace corvane
