/*
 * Prints and ends when the arguments ask for it; otherwise opens the window and runs its event
 * loop.
 */
#include "app/commandline.h"
#include "app/identity.h"
#include "app/mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const corvane::StartRequest request = corvane::readCommandLine(argc, argv);
    // Tests that a status is set, not its value: 0, after the help, ends here too.
    if (request.exitStatus)
        return *request.exitStatus;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(corvane::identity::kProductName));
    QApplication::setApplicationVersion(QString::fromLatin1(corvane::identity::kFileVersion));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(corvane::identity::kDesktopFileName));
    corvane::Main window;
    window.show();
    window.addToJoinList(request.files);
    return app.exec();
}
