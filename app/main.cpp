#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget placeholder;
    placeholder.setWindowTitle(QStringLiteral("Corvane v0.01 (BETA1)"));
    placeholder.show();
    return app.exec();
}
