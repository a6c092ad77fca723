// The yardstick for Corvane's start-up: about the least a Qt Widgets program can show, a label and a button.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Reference"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("A label"), &window));
    layout->addWidget(new QPushButton(QStringLiteral("A button"), &window));
    window.show();
    return app.exec();
}
