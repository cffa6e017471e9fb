// The yardstick of bench_idle: a bare Qt window of Vandrel's size, doing nothing.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.setFixedSize(414, 118);
    window.show();
    return QApplication::exec();
}
