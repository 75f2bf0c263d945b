#pragma once

#include <QSizeF>
#include <QString>
#include <functional>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

// The system's print dialog and the printer it chooses.
namespace PrintDialog {

// What is printed: the job's name, the page it wants and how it paints itself onto the printer.
struct Job {
    QString name;
    QSizeF pagePoints;
    // Paints the job straight onto the printer (it may set the printer's page to its own);
    // throws std::runtime_error when it cannot.
    std::function<void(QPagedPaintDevice &printer)> paint;
};

// Opens the print dialog for `job` and prints it when the operator confirms. Returns true when
// printed and false only when the operator cancelled the dialog; throws std::runtime_error when
// the printer cannot be opened or the job cannot be drawn, so a failure is never taken for a
// cancel.
bool print(QWidget *parent, const Job &job);

// Tests stand in for the operator at the dialog: the answer sees the printer as the dialog would
// (name, page), may point it at a file, and returns true to print or false to cancel. It may throw
// to stand for a dialog that cannot open.
void setTestDialog(std::function<bool(QPrinter &printer)> answer);
void clearTestDialog();

} // namespace PrintDialog
