// xlsx_unzip <package> <folder>: writes every part of the package into the folder, keeping the
// part names as relative paths. Exit code 0 on success; the reason on stderr otherwise.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Exactly two arguments are taken. Wrong usage exits with 2, and every other failure exits
    // with 1.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: xlsx_unzip <package> <folder>\n");
        return 2;
    }
    QuaZip zip(args.at(1));
    if (!zip.open(QuaZip::mdUnzip)) {
        std::fprintf(stderr, "not a zip package (error %d)\n", zip.getZipError());
        return 1;
    }
    const QDir out(args.at(2));
    // Parts are written one at a time, so a failure leaves the parts before it in the folder.
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString name = zip.getCurrentFileName();
        // After cleanPath a name with ../ segments resolves outside the folder, and that name,
        // like one beginning with a slash, stops the run before any of it is written.
        const QString target = QDir::cleanPath(out.absoluteFilePath(name));
        if (name.startsWith(QLatin1Char('/')) || !target.startsWith(out.absolutePath() + QLatin1Char('/'))) {
            std::fprintf(stderr, "part name outside the package: %s\n", qPrintable(name));
            return 1;
        }
        QuaZipFile part(&zip);
        if (!part.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read part %s\n", qPrintable(name));
            return 1;
        }
        const QByteArray data = part.readAll();
        part.close();
        // A part that opened is still refused if the zip reports an error once its data has been
        // read and it has been closed.
        if (part.getZipError() != UNZ_OK) {
            std::fprintf(stderr, "damaged part %s\n", qPrintable(name));
            return 1;
        }
        // Parent folders of nested part names are created first. If that fails, the open below
        // fails and reports it.
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
            return 1;
        }
    }
    // The loop also ends when goToNextFile fails, so a zip error here means the listing stopped
    // early.
    return zip.getZipError() == UNZ_OK ? 0 : 1;
}
