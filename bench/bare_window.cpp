// The reference of the start-up benchmark: a bare Qt Widgets program that shows one window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setObjectName(QStringLiteral("MainDialog"));
    window.resize(1195, 900);
    window.show();
    return QApplication::exec();
}
