// The floor for the start-up benchmark: a bare Qt program that shows one empty window.
#include "first_paint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1280, 800);
    FirstPaint probe([&window](QObject *o) { return o == &window; });
    window.show();
    return app.exec();
}
