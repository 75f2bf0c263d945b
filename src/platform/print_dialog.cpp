/*
 * Prints a job on a high-resolution printer, asking the system dialog, or a test answer in its
 * place, first. A cancel returns false, while an unusable printer or a printing error throws.
 */
#include "print_dialog.h"

#include <QPrintDialog>
#include <QPrinter>
#include <stdexcept>

namespace PrintDialog {

namespace {
std::function<bool(QPrinter &)> &testDialog()
{
    static std::function<bool(QPrinter &)> answer;
    return answer;
}

QPageSize exactPage(const QSizeF &points)
{
    // ExactMatch keeps the job's size instead of snapping it to a nearby standard paper.
    return QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch);
}
} // namespace

bool print(QWidget *parent, const Job &job)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(job.name);
    printer.setFullPage(true);
    // Set before the dialog, so the dialog shows the job's own page size.
    printer.setPageSize(exactPage(job.pagePoints));

    bool accepted = false;
    if (testDialog()) {
        accepted = testDialog()(printer);
    } else {
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Print"));
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return false;
    if (!printer.isValid())
        throw std::runtime_error("The chosen printer is not available");

    // The job keeps its own page, whatever paper the dialog reports.
    printer.setFullPage(true);
    printer.setPageSize(exactPage(job.pagePoints));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    job.paint(printer);
    // An error state after painting throws, so a failed job is not returned as printed.
    if (printer.printerState() == QPrinter::Error)
        throw std::runtime_error("The printer reported an error");
    return true;
}

void setTestDialog(std::function<bool(QPrinter &)> answer)
{
    testDialog() = std::move(answer);
}

void clearTestDialog()
{
    testDialog() = nullptr;
}

} // namespace PrintDialog
