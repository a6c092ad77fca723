#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

// What the command line asks of a run: files for the join list, or a text to print and a status to end with before
// any window opens.
struct StartRequest {
    QStringList files;             // absolute, with the system's separators, in the order given
    std::optional<int> exitStatus; // set: print, then end without a window
    QString output;                // for standard output: the help or the version
    QString errors;                // for standard error: what was wrong with the arguments
};

// `arguments` as QCoreApplication::arguments() gives them, the program first.
StartRequest parseCommandLine(const QStringList &arguments);

// The process's own arguments read without a display, and what they ask to print printed.
StartRequest readCommandLine(int argc, char *argv[]);

} // namespace corvane
