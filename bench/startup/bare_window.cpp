// Baseline for the start-up benchmark: the smallest Qt Widgets program that shows a window of
// the client's size, built with the same flags as VelmoraDesk.

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(500, 460);
    window.show();
    return app.exec();
}
