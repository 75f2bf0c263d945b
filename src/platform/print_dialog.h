#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QWidget;

// Hands a finished PDF document to the system's print dialog.
namespace PrintDialog {

// Returns when the dialog has finished; true when the operator printed, false when cancelled.
// The document is printed as it is: its page size does not follow the paper the dialog reports.
bool print(QWidget *parent, const QByteArray &pdf, const QString &jobName);

// Tests receive the document instead of a dialog (and may throw to simulate a failure).
void setTestHandler(std::function<bool(const QByteArray &pdf, const QString &jobName)> handler);
void clearTestHandler();

} // namespace PrintDialog
