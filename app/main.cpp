/*
 * Sets up the Qt application and its identity, shows the window and returns the event loop's exit
 * code; the window is destroyed before the application.
 */
#include "app/identity.h"
#include "app/mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(corvane::identity::kProductName));
    QApplication::setApplicationVersion(QString::fromLatin1(corvane::identity::kFileVersion));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(corvane::identity::kDesktopFileName));
    corvane::Main window;
    window.show();
    return app.exec();
}
