#pragma once

#include <QStringList>

namespace corvane {

// Sorts paths as a file manager sorts a folder's names: by file name in the user's locale, digits by their number
// ("2 x.mp3" before "10 x.mp3"), case and accents as that locale weighs them.
void sortByName(QStringList &paths);

} // namespace corvane
