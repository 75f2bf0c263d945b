/*
 * Runs a report's workbook export on a Background worker and ties its lifetime to the window
 * instead of to the screen that started it. start() creates a ReportExport owned by the screen's
 * Navigator (or its top window), attaches the screen's progress strip through follow() and starts
 * the Work; the progress handler keeps the latest counts and passes them to whichever strip is
 * attached. running() finds a running export by the screen's class name among the owner's direct
 * children, and resume() reattaches a reopened screen to it. cancel() and finish() both clear
 * m_running, end the strip, and release the object with deleteLater(); say() sends every message
 * to the window's notification bar.
 */
#include "report_export.h"

#include "database/background.h"
#include "export/workbook_stream.h"
#include "widgets/export_progress.h"
#include "widgets/navigator.h"

#include <QDebug>
#include <QWidget>

namespace {

// The class name is the export's kind, so every screen of one class shares one export slot.
QString kindOf(const QWidget *screen)
{
    return QString::fromLatin1(screen->metaObject()->className());
}

// The export outlives the screen: it hangs on the window (outside one, on the screen's own top).
QObject *ownerFor(QWidget *screen)
{
    if (Navigator *window = Navigator::of(screen))
        return window;
    return screen->window();
}

} // namespace

// m_window is null when the owner is a plain top window rather than a Navigator; say() is then
// silent.
ReportExport::ReportExport(QObject *owner, const QString &kind, const QString &path, Messages messages)
    : QObject(owner)
    , m_kind(kind)
    , m_path(path)
    , m_messages(std::move(messages))
    , m_window(qobject_cast<Navigator *>(owner))
    , m_worker(new Background(this))
{
    // The last counts are stored so that a strip attached later by follow() starts at the current
    // progress, not at zero.
    m_worker->setProgressHandler([this](qint64 done, qint64 total) {
        m_done = done;
        m_total = total;
        if (m_strip)
            m_strip->setProgress(done, total);
    });
}

ReportExport::~ReportExport()
{
    // The window is going (the program closes): the worker is cancelled with the runner, and the
    // file it was writing is removed rather than left half-written.
    if (m_running)
        qWarning().noquote() << QStringLiteral("Export stopped as the window closed; nothing was saved to ") + m_path;
}

ReportExport *ReportExport::start(QWidget *screen, ExportProgress *strip, const QString &path, Messages messages,
                                  Work work)
{
    // Owned by the window, the export is destroyed with it, which is the case the destructor
    // reports.
    auto *exporter = new ReportExport(ownerFor(screen), kindOf(screen), path, std::move(messages));
    exporter->follow(screen, strip);
    exporter->m_worker->start<bool>(
        [work = std::move(work), path](BackgroundJob &job) {
            work(job, path);
            return true;
        },
        [exporter](bool) { exporter->finish(std::nullopt); },
        [exporter](const QString &error) { exporter->finish(error); });
    return exporter;
}

ReportExport *ReportExport::running(const QWidget *screen)
{
    QObject *owner = ownerFor(const_cast<QWidget *>(screen));
    const QString kind = kindOf(screen);
    // The first running export of the same kind among the owner's own children; finished or
    // cancelled ones still awaiting deletion are skipped.
    for (ReportExport *exporter : owner->findChildren<ReportExport *>(Qt::FindDirectChildrenOnly)) {
        if (exporter->m_running && exporter->m_kind == kind)
            return exporter;
    }
    return nullptr;
}

void ReportExport::resume(QWidget *screen, ExportProgress *strip)
{
    if (ReportExport *exporter = running(screen))
        exporter->follow(screen, strip);
}

// Detaching an old strip ends its display; a null strip leaves the export unseen. Progress is set
// only once a total is known, and UniqueConnection keeps a strip followed twice from cancelling
// twice.
void ReportExport::follow(QWidget *screen, ExportProgress *strip)
{
    if (m_strip && m_strip != strip)
        m_strip->end();
    m_screen = screen;
    m_strip = strip;
    if (!strip)
        return;
    strip->begin();
    if (m_total > 0)
        strip->setProgress(m_done, m_total);
    connect(strip, &ExportProgress::cancelRequested, this, &ReportExport::cancel, Qt::UniqueConnection);
}

void ReportExport::cancel()
{
    // A second call, or one after finish(), does nothing; m_running is cleared first so running()
    // stops finding it.
    if (!m_running)
        return;
    m_running = false;
    m_worker->cancel();
    if (m_strip)
        m_strip->end();
    say(QStringLiteral("Export cancelled"));
    deleteLater();
}

// With the screen shown, a success says m_messages.saved with "%1" as the path; with it left,
// "File saved: " plus the path. A failure says the generic text on the Save-as route or off screen
// for a foreign error, the error itself when it starts "Failed: ", and nothing for a foreign error
// while on screen.
void ReportExport::finish(const std::optional<QString> &error)
{
    m_running = false;
    if (m_strip)
        m_strip->end();
    // The screen that shows this export, if the operator is still (or again) on one.
    const bool onScreen = !m_screen.isNull();
    if (!error) {
        if (!onScreen)
            say(QStringLiteral("File saved: ") + m_path);
        else if (!m_messages.saved.isEmpty())
            say(QString(m_messages.saved).replace(QLatin1String("%1"), m_path));
        if (m_messages.afterSaved)
            m_messages.afterSaved(m_path);
    } else {
        const bool ownFailure = error->startsWith(QLatin1String("Failed: "));
        if (m_messages.saveAsRoute || (!onScreen && !ownFailure)) {
            qWarning().noquote() << QStringLiteral("Error saving Excel: ") + *error;
            say(QStringLiteral("Failed to save file!"));
        } else if (ownFailure) {
            say(*error);
        }
    }
    deleteLater();
}

void ReportExport::say(const QString &text)
{
    if (m_window)
        m_window->notify(text);
}

void ReportExport::writeTextRows(BackgroundJob &job, const QString &path, const QList<QStringList> &rows)
{
    // Every row is checked for cancellation before it is written, and progress counts rows written
    // out of rows.size().
    job.progress(0, rows.size(), true);
    StreamedExport::write(path, [&](WorkbookStream &book) {
        qint64 written = 0;
        for (const QStringList &row : rows) {
            job.checkCancelled();
            for (qsizetype c = 0; c < row.size(); ++c)
                book.text(int(c), row.at(c));
            book.endRow();
            job.progress(++written, rows.size());
        }
        job.progress(written, rows.size(), true);
    });
}
