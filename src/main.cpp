#include "MyApp.h"
#include "platform/font_warm_up.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QLockFile>

int main(int argc, char **argv)
{
    // --help and --version answer before any window system is needed.
    if (const std::optional<int> code = MyApp::answerCommandLine(argc, argv))
        return *code;
    FontWarmUp fonts;
    QApplication app(argc, argv);
    const FontWarmUp::Listing fontList(fonts);
    MyApp::setUp(app);
    MyApp::chooseDatabase();
    const std::unique_ptr<QLockFile> claim = MyApp::claimDataFolder();
    if (!claim)
        return 1;
    // Cancelled by the operator: the file stays as it was, and the next start prepares it.
    if (!MyApp::prepareDatabase())
        return 0;
    Navigator *window = MyApp::build();
    window->show();
    MyApp::answerSecondStarts(window);
    const int code = app.exec();
    delete window;
    return code;
}
