#include "app/mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    corvane::Main window;
    window.show();
    return app.exec();
}
