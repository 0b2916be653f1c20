// The floor of a start: a Qt Widgets application that shows one empty
// widget, as small as a Qt program with a window can be.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.resize(386, 378);
    window.show();
    return QApplication::exec();
}
