#pragma once

#include <QObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QString>
#include <functional>
#include <optional>

class Background;
class BackgroundJob;
class ExportProgress;
class Navigator;
class QWidget;

// A workbook export the operator started on a report screen. It runs on a worker thread with a
// connection of its own and its own copy of the rows, and it belongs to the window, not to the
// screen: leaving the screen does not stop it, and the window's notification bar says how it
// ended. While a screen of the kind that started it is shown, that screen's strip follows it and
// the screen's own messages are used. The window's end (the program closing) cancels it: the
// half-written file is removed and nothing says it was saved.
class ReportExport : public QObject {
    Q_OBJECT
public:
    // What is said at the end while a screen of its kind is shown. Once the screen has been left,
    // a finished file is always named ("File saved: " + path) and every failure is said.
    struct Messages {
        // Said when the file is complete, "%1" standing for its path; empty says nothing.
        QString saved;
        // The Save-as route: every failure says "Failed to save file!" (the reason goes to the
        // console). Otherwise a refusal or a failed read ("Failed: …") is said as it is, and a
        // file that could not be written ends the export without a message.
        bool saveAsRoute = false;
        // Runs once the file is complete, on the window's thread (the stock report opens it).
        std::function<void(const QString &path)> afterSaved;
    };
    // Writes exactly `path`, on a worker thread; throws to fail (a text that starts with "Failed: "
    // is the export's own refusal or a failed read), JobCancelled once cancelled.
    using Work = std::function<void(BackgroundJob &job, const QString &path)>;

    // Starts `work`, which writes exactly `path`, for `screen`, whose `strip` shows it. One export
    // runs per kind of screen: the caller checks running() first.
    static ReportExport *start(QWidget *screen, ExportProgress *strip, const QString &path, Messages messages,
                               Work work);
    // The export of this kind of screen that still runs, if any.
    static ReportExport *running(const QWidget *screen);
    // A screen opened again while its kind's export runs takes it up: its strip shows it, its
    // Cancel stops it and its messages are said at the end.
    static void resume(QWidget *screen, ExportProgress *strip);

    // A sheet of text cells, row by row, as a Work's body: for exports whose rows are ready
    // before the worker starts.
    static void writeTextRows(BackgroundJob &job, const QString &path, const QList<QStringList> &rows);

    ~ReportExport() override;

    const QString &path() const { return m_path; }
    bool isRunning() const { return m_running; }
    // Stops the export; its file is not left behind. Says "Export cancelled".
    void cancel();

private:
    ReportExport(QObject *owner, const QString &kind, const QString &path, Messages messages);
    void follow(QWidget *screen, ExportProgress *strip);
    void finish(const std::optional<QString> &error);
    void say(const QString &text);

    QString m_kind;
    QString m_path;
    Messages m_messages;
    bool m_running = true;
    QPointer<Navigator> m_window;
    QPointer<QWidget> m_screen;
    QPointer<ExportProgress> m_strip;
    qint64 m_done = 0;
    qint64 m_total = 0;
    Background *m_worker;
};
