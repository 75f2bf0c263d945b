#include "print_dialog.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>

namespace PrintDialog {

namespace {
std::function<bool(const QByteArray &, const QString &)> &handler()
{
    static std::function<bool(const QByteArray &, const QString &)> h;
    return h;
}
} // namespace

bool print(QWidget *parent, const QByteArray &pdf, const QString &jobName)
{
    if (handler())
        return handler()(pdf, jobName);

    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        return false;
    const QSizeF pagePoints = document.pagePointSize(0);

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(pagePoints, QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Print"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The receipt keeps its own page, whatever paper the dialog reports.
    printer.setPageSize(QPageSize(pagePoints, QPageSize::Point, QString(), QPageSize::ExactMatch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));

    const int dpi = printer.resolution();
    const QSize pixels(qRound(pagePoints.width() / 72.0 * dpi), qRound(pagePoints.height() / 72.0 * dpi));
    const QImage image = document.render(0, pixels);
    QPainter painter(&printer);
    painter.drawImage(QPoint(0, 0), image);
    return painter.end();
}

void setTestHandler(std::function<bool(const QByteArray &, const QString &)> h)
{
    handler() = std::move(h);
}

void clearTestHandler()
{
    handler() = nullptr;
}

} // namespace PrintDialog
