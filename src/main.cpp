#include "MyApp.h"
#include "widgets/navigator.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MyApp::setUp(app);
    Navigator *window = MyApp::build();
    window->show();
    const int code = app.exec();
    delete window;
    return code;
}
