/*
 * Builds the settings screen in two steps: the constructor shows only a ProgressRing, and
 * _loadUserData reads the signed-in user's row, after which buildForm replaces the ring with the
 * profile form and four further cards (counter name, receipt printer, database, backups). Profile
 * and counter-name saves write at once on the window's thread, while backups, connection tests and
 * the copy to a server run on QThreads that post their results back through qApp and reach the
 * page only through a QPointer, so a destroyed page is skipped. m_backupJobs, m_testing and the
 * shared stop flag m_copyStop record what is running and decide which buttons are enabled.
 * Database choices are written to the SettingsStore and take effect when the program starts again.
 */
#include "setting_page.h"
#include "receipt_printer_section.h"

#include "MyApp.h"

#include "core/clock.h"
#include "core/numtext.h"
#include "database/backup.h"
#include "database/copy_to_server.h"
#include "database/db_helper.h"
#include "database/password_file.h"
#include "database/server_check.h"
#include "platform/counter_name.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "widgets/card.h"
#include "widgets/icon_font.h"
#include "widgets/field_limits.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"
#include "widgets/progress_ring.h"
#include "widgets/record_table_model.h"
#include "widgets/title_bar.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QTableView>
#include <QThread>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The ring is the page's only content until buildForm deletes it.
SettingsPage::SettingsPage(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_ring(new ProgressRing(44))
{
    setObjectName(QStringLiteral("settingsPage"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_ring, 1, Qt::AlignCenter);
    _loadUserData();
}

void SettingsPage::_loadUserData()
{
    // Without a stored username the form is never built and the ring keeps turning.
    const std::optional<QString> stored = SettingsStore::value(QStringLiteral("username"));
    if (!stored)
        return; // stays loading
    std::optional<Record> row;
    try {
        row = DBHelper::selectOne(QStringLiteral("SELECT * FROM users WHERE username = ? LIMIT 1"), {*stored});
    } catch (const DbError &) {
        return; // stays loading until another rail entry is chosen
    }
    // The edits exist only once the user row has been read; on either early return above none of
    // them are created.
    businessNameController = new QLineEdit;
    usernameController = new QLineEdit;
    m_fullName = new QLineEdit;
    m_email = new QLineEdit;
    m_mobile = new QLineEdit;
    m_location = new QLineEdit;
    FieldLimits::apply(businessNameController, FieldLimits::kName);
    FieldLimits::apply(usernameController, FieldLimits::kPerson);
    FieldLimits::apply(m_fullName, FieldLimits::kPerson);
    FieldLimits::apply(m_email, FieldLimits::kEmail);
    FieldLimits::apply(m_mobile, FieldLimits::kNumber);
    FieldLimits::apply(m_location, FieldLimits::kName);
    // This order is the order of the form, and the captions are the keys input() looks up.
    m_inputs = {{QStringLiteral("Business Name"), businessNameController},
                {QStringLiteral("Username"), usernameController},
                {QStringLiteral("Full Name"), m_fullName},
                {QStringLiteral("Email"), m_email},
                {QStringLiteral("Mobile"), m_mobile},
                {QStringLiteral("Location"), m_location}};
    // No row (the stored name is not in users) still builds the form, with empty fields and no
    // m_accountId, so _saveProfile then does nothing.
    if (row) {
        m_accountId = row->value(QStringLiteral("id")).toLongLong();
        businessNameController->setText(textOf(*row, QStringLiteral("business_name")));
        usernameController->setText(textOf(*row, QStringLiteral("username")));
        m_fullName->setText(textOf(*row, QStringLiteral("full_name")));
        m_email->setText(textOf(*row, QStringLiteral("email")));
        m_mobile->setText(textOf(*row, QStringLiteral("mobile")));
        m_location->setText(textOf(*row, QStringLiteral("location")));
    }
    m_loading = false;
    buildForm();
}

// A read-only field takes focus only by a click, so the Tab key passes over it; here only the
// username is read-only.
QWidget *SettingsPage::_buildTextField(const QString &label, QLineEdit *edit, bool readOnly)
{
    auto *field = new LabeledField(label, edit);
    edit->setReadOnly(readOnly);
    if (readOnly)
        edit->setFocusPolicy(Qt::ClickFocus);
    return field;
}

void SettingsPage::buildForm()
{
    // The ring is deleted rather than hidden, so buildForm runs once per page.
    delete m_ring;
    m_ring = nullptr;
    m_layout->addWidget(new TitleBar(QStringLiteral("Settings"), this, /*backArrow=*/false, this));

    auto *scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus); // its fields take the focus and scroll it into view
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("settingsHolder"));
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea#settingsScroll, QWidget#settingsHolder { background: transparent; }"));
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 24, 0, 24);

    QFrame *panel = makeCard(QStringLiteral("profilePanel"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(14);
    auto *fields = new QWidget;
    fields->setFixedWidth(500);
    auto *fieldsLayout = new QVBoxLayout(fields);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    fieldsLayout->setSpacing(14);
    for (const auto &[label, edit] : std::as_const(m_inputs))
        fieldsLayout->addWidget(_buildTextField(label, edit, /*readOnly=*/edit == usernameController));
    // The layout already adds its 14-pixel spacing, so 20 - 14 = 6 more pixels give a 20-pixel gap
    // above the save button.
    fieldsLayout->addSpacing(20 - fieldsLayout->spacing());

    m_save = new QPushButton(IconFont::icon(QStringLiteral("save"), Qt::white, 20), QStringLiteral("Save Changes"));
    m_save->setProperty("raised", true);
    m_save->setIconSize(QSize(20, 20));
    m_save->setMinimumHeight(44);
    m_save->setCursor(Qt::PointingHandCursor);
    fieldsLayout->addWidget(m_save);
    column->addWidget(fields);

    auto *stackColumn = new QVBoxLayout;
    stackColumn->setSpacing(24);
    stackColumn->addWidget(panel);
    // The cards stack in this order below the profile panel, centred between the two stretches.
    stackColumn->addWidget(buildCounter());
    stackColumn->addWidget(m_receiptPrinter = new ReceiptPrinterSection);
    stackColumn->addWidget(buildDatabase());
    stackColumn->addWidget(buildBackups());
    stackColumn->addStretch(1);
    centre->addStretch(1);
    centre->addLayout(stackColumn);
    centre->addStretch(1);
    scroll->setWidget(holder);
    m_layout->addWidget(scroll, 1);

    connect(m_save, &QPushButton::clicked, this, &SettingsPage::_saveProfile);
}

QLineEdit *SettingsPage::input(const QString &label) const
{
    for (const auto &[name, edit] : m_inputs) {
        if (name == label)
            return edit;
    }
    return nullptr;
}

void SettingsPage::_saveProfile()
{
    // m_accountId is unset when no user row was found, and nothing is written then.
    if (!m_accountId)
        return;
    try {
        // Exactly as typed: blanks are kept and nothing is tested for emptiness.
        DBHelper::exec(QStringLiteral("UPDATE users SET business_name = ?, full_name = ?, email = ?, mobile = ?, "
                                      "location = ? WHERE id = ?"),
                       {businessNameController->text(), m_fullName->text(), m_email->text(), m_mobile->text(),
                        m_location->text(), *m_accountId});
    } catch (const DbError &error) {
        // The fields keep their texts for another try.
        notify(this, QStringLiteral("Failed: ") + error.text());
        return;
    }
    // The success note appears only while the page is shown.
    if (isVisible())
        notify(this, QStringLiteral("Profile updated successfully ✅"));
}

// Backups

namespace {

QString sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024)
        return numtext::plain(double(qRound64(double(bytes) * 10 / (1024 * 1024))) / 10) + QStringLiteral(" MB");
    return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
}

// "path" has no column in the table; _restore reads it back from the selected record. A negative
// bill count shows as "unreadable".
Records rowsOf(const QList<Backup::Copy> &copies)
{
    Records rows;
    for (const Backup::Copy &c : copies) {
        Record r;
        r.insert(QStringLiteral("path"), c.path);
        // Made under a wrong clock: never offered for a restore by itself, and never thinned out.
        r.insert(QStringLiteral("date"), c.date.toString(QStringLiteral("dd/MM/yyyy"))
                                             + (c.afterToday ? QStringLiteral(" (after today)") : QString()));
        r.insert(QStringLiteral("name"), QFileInfo(c.path).fileName());
        r.insert(QStringLiteral("size"), sizeText(c.size));
        r.insert(QStringLiteral("bills"), c.bills < 0 ? QStringLiteral("unreadable") : QString::number(c.bills));
        rows.append(r);
    }
    return rows;
}

// A Result crosses from the worker thread as a list of its three strings in the fixed order error,
// path, keptBeside; resultOf reads them back by the same indexes, and a missing entry gives an
// empty string.
QVariant resultVariant(const Backup::Result &r)
{
    return QVariantList{r.error, r.path, r.keptBeside};
}

Backup::Result resultOf(const QVariant &v)
{
    const QVariantList l = v.toList();
    return {l.value(0).toString(), l.value(1).toString(), l.value(2).toString()};
}

// "Backup saved: ...", and when an earlier copy holds more, that it was kept too.
QString savedText(const Backup::Result &r, const QString &shownPath)
{
    QString text = QStringLiteral("Backup saved: ") + shownPath;
    if (!r.keptBeside.isEmpty())
        text +=
            QStringLiteral("; ") + QFileInfo(r.keptBeside).fileName() + QStringLiteral(" holds more and is kept too");
    return text;
}

} // namespace

// The section's texts, columns and buttons depend on whether the engine in use at build time is a
// server; the list itself starts loading before the panel is returned.
QWidget *SettingsPage::buildBackups()
{
    QFrame *panel = makeCard(QStringLiteral("backupPanel"));
    panel->setFixedWidth(564);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(12);

    auto *heading = new QLabel(QStringLiteral("Backups"), panel);
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #1A237E;"));
    auto *headingRow = new QHBoxLayout;
    headingRow->addWidget(heading);
    headingRow->addStretch(1);
    m_backupRing = new ProgressRing(22, QColor(0x3F, 0x51, 0xB5), panel);
    m_backupRing->hide();
    headingRow->addWidget(m_backupRing);
    column->addLayout(headingRow);

    const bool onServer = DBHelper::engine()->isServer();
    auto *note = new QLabel(
        onServer ? QStringLiteral("The figures are kept on a shared server. \"Back up now\" saves a dump of the "
                                  "server's database (pg_dump) in the backups folder, checked by reading it back. "
                                  "Automatic daily backups are the server administrator's job on a shared server, "
                                  "and so is restoring one (with pg_restore).")
                 : QStringLiteral("A copy is made at the first sign-in of each day and when the program "
                                  "closes. The last 14 days and one copy of each of the last 12 months "
                                  "are kept. A copy never replaces one that holds more."),
        panel);
    note->setObjectName(QStringLiteral("backupNote"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
    column->addWidget(note);

    // Columns are indexed 0 to 3 in this order: 1 (File) stretches and 3 (Bills) is hidden on a
    // server below.
    m_backupModel = new RecordTableModel(
        {RecordTableModel::field(QStringLiteral("Date"), QStringLiteral("date")),
         RecordTableModel::field(QStringLiteral("File"), QStringLiteral("name")),
         RecordTableModel::field(QStringLiteral("Size"), QStringLiteral("size"), Qt::AlignRight | Qt::AlignVCenter),
         RecordTableModel::field(QStringLiteral("Bills"), QStringLiteral("bills"), Qt::AlignRight | Qt::AlignVCenter)},
        this);
    m_backupTable = new QTableView(panel);
    m_backupTable->setObjectName(QStringLiteral("backupTable"));
    m_backupTable->setAccessibleName(QStringLiteral("Backups"));
    m_backupTable->setModel(m_backupModel);
    m_backupTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_backupTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_backupTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_backupTable->verticalHeader()->hide();
    m_backupTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_backupTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_backupTable->setMinimumHeight(200);
    column->addWidget(m_backupTable);

    auto *buttons = new QHBoxLayout;
    m_backUpNow = new QPushButton(IconFont::icon(QStringLiteral("backup"), Qt::white, 18), QStringLiteral("Back up now"));
    m_backUpNow->setProperty("raised", true);
    m_backUpTo = new QPushButton(QStringLiteral("Back up to folder…"));
    m_restore = new QPushButton(QStringLiteral("Restore…"));
    // Each button's accessible name is its text as set just above.
    for (QPushButton *b : {m_backUpNow, m_backUpTo, m_restore}) {
        b->setMinimumHeight(38);
        b->setCursor(Qt::PointingHandCursor);
        b->setAccessibleName(b->text());
        buttons->addWidget(b);
    }
    // The plain buttons show the keyboard focus as a ring of their own.
    for (QPushButton *b : {m_backUpTo, m_restore})
        b->setStyleSheet(QStringLiteral("QPushButton:focus { border: 2px solid #3F51B5; border-radius: 4px;"
                                        " padding: 0 12px; background: #E8EAF6; }"));
    buttons->addStretch(1);
    column->addLayout(buttons);

    // A dump's bills are not counted, and it is put back by the administrator, not from here.
    if (onServer) {
        m_backupTable->setColumnHidden(3, true);
        m_restore->hide();
    }
    connect(m_backUpNow, &QPushButton::clicked, this, &SettingsPage::_backUpNow);
    connect(m_backUpTo, &QPushButton::clicked, this, &SettingsPage::_backUpToFolder);
    connect(m_restore, &QPushButton::clicked, this, &SettingsPage::_restore);
    // Runs as a background job, so the ring shows and the three buttons stay disabled until the
    // list is read.
    _loadBackups();
    return panel;
}

void SettingsPage::setBackupButtonsEnabled()
{
    // The buttons are enabled only while no background job runs, and the ring shows exactly while
    // one does.
    const bool idle = m_backupJobs == 0;
    for (QPushButton *b : {m_backUpNow, m_backUpTo, m_restore})
        b->setEnabled(idle);
    m_backupRing->setVisible(!idle);
}

// Counts the job, runs `job` on a new thread and posts its result back to qApp's thread. If the
// page still exists the count drops, the buttons are updated and `done` gets the result; if not,
// only `screenGone` (when given) sees it and the count is left alone, as there is no page to hold
// it. The thread deletes itself once it finishes.
void SettingsPage::runJob(std::function<QVariant()> job, std::function<void(const QVariant &)> done,
                          std::function<void(const QVariant &)> screenGone)
{
    ++m_backupJobs;
    setBackupButtonsEnabled();
    QPointer<SettingsPage> self(this);
    QThread *thread = QThread::create([self, job = std::move(job), done = std::move(done),
                                       screenGone = std::move(screenGone)]() mutable {
        const QVariant result = job();
        QMetaObject::invokeMethod(
            qApp,
            [self, done = std::move(done), screenGone = std::move(screenGone), result] {
                if (!self) {
                    if (screenGone)
                        screenGone(result);
                    return;
                }
                --self->m_backupJobs;
                self->setBackupButtonsEnabled();
                done(result);
            },
            Qt::QueuedConnection);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void SettingsPage::_loadBackups()
{
    // The date is read here and captured, so the worker does not read the clock itself.
    const QDate today = Clock::now().date();
    runJob([today] { return QVariant::fromValue(rowsOf(Backup::list(today))); },
           [this](const QVariant &rows) { m_backupModel->setRecords(rows.value<Records>()); });
}

void SettingsPage::_backUpNow()
{
    // The disabled buttons already block a second job; this guards calls that do not come through
    // them.
    if (m_backupJobs > 0)
        return;
    const QDate today = Clock::now().date();
    runJob([today] { return resultVariant(Backup::backUpNow(today)); },
           [this](const QVariant &v) {
               const Backup::Result r = resultOf(v);
               notify(this, r.ok() ? savedText(r, QFileInfo(r.path).fileName()) : QStringLiteral("Failed: ") + r.error);
               // The list is read again whether the backup succeeded or failed.
               _loadBackups();
           });
}

void SettingsPage::_backUpToFolder()
{
    if (m_backupJobs > 0)
        return;
    // Disabled while the folder dialog is open; setBackupButtonsEnabled then restores every button
    // from the job count, whether or not a folder was chosen.
    m_backUpTo->setEnabled(false);
    const std::optional<QString> target =
        Dialogs::chooseFolder(this, {QStringLiteral("Back up to folder"), QString(), QString()});
    setBackupButtonsEnabled();
    if (!target)
        return;
    const QDate today = Clock::now().date();
    const QString folder = *target;
    // A copy to another folder is reported with its full native path, and the list is not reloaded
    // after it.
    runJob([folder, today] { return resultVariant(Backup::backUpTo(folder, today)); },
           [this](const QVariant &v) {
               const Backup::Result r = resultOf(v);
               notify(this,
                      r.ok() ? savedText(r, QDir::toNativeSeparators(r.path)) : QStringLiteral("Failed: ") + r.error);
           });
}

void SettingsPage::_restore()
{
    // No restore on a server engine, where the button is also hidden.
    if (m_backupJobs > 0 || DBHelper::engine()->isServer())
        return;
    m_restore->setEnabled(false);
    // Runs on every return below; once runJob has counted its job, the count keeps the buttons
    // disabled until the job ends.
    const auto enable = qScopeGuard([this] { setBackupButtonsEnabled(); });
    // The copy chosen in the list, or one from anywhere (a USB stick).
    QString path;
    const QModelIndexList picked = m_backupTable->selectionModel()->selectedRows();
    // A row selected in the list wins; only with no selection is a file chosen, the dialog
    // starting in the backups folder.
    if (!picked.isEmpty()) {
        path = textOf(m_backupModel->record(picked.first().row()), QStringLiteral("path"));
    } else {
        const std::optional<QString> chosen =
            Dialogs::chooseFile(this, {QStringLiteral("Restore a backup"), QString(), Backup::folder()});
        if (!chosen)
            return;
        path = *chosen;
    }
    const bool yes = Dialogs::confirm(
        this, {QStringLiteral("Restore…"),
               QStringLiteral("Replace the database with the copy ") + QFileInfo(path).fileName()
                   + QStringLiteral("? The current database is backed up first."),
               QString()});
    if (!yes)
        return;
    // Reading and checking whole files takes seconds on years of data: done on a worker thread
    // while the section shows it is busy. Only the rename and the reopening happen here, and
    // only while this screen, where the operator asked for it, still exists; otherwise the
    // prepared copy is dropped and nothing changes.
    const QDate today = Clock::now().date();
    // The prepared restore travels as a QVariant both ways, to finishRestore when the page exists
    // and to abandonRestore when it is gone.
    const auto unpack = [](const QVariant &v) { return v.value<Backup::PreparedRestore>(); };
    runJob([path, today] { return QVariant::fromValue(Backup::prepareRestore(path, today)); },
           [this, path, unpack](const QVariant &v) {
               const Backup::Result r = Backup::finishRestore(unpack(v));
               notify(this, r.ok() ? QStringLiteral("Database restored from ") + QFileInfo(path).fileName()
                                   : QStringLiteral("Failed: ") + r.error);
               _loadBackups();
           },
           [unpack](const QVariant &v) { Backup::abandonRestore(unpack(v)); });
}

// This counter

QWidget *SettingsPage::buildCounter()
{
    // Shows the name in force and saves a new one by the button or by Return in the field.
    QFrame *panel = makeCard(QStringLiteral("counterPanel"));
    panel->setFixedWidth(564);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(12);
    auto *heading = new QLabel(QStringLiteral("This counter"), panel);
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #1A237E;"));
    column->addWidget(heading);

    m_counterName = new QLineEdit;
    FieldLimits::apply(m_counterName, FieldLimits::kPerson);
    // The name in force, which may be the computer's own when nothing was set.
    m_counterName->setText(CounterName::current());
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(new LabeledField(QStringLiteral("Counter name"), m_counterName, panel), 1);
    m_saveCounterName =
        new QPushButton(IconFont::icon(QStringLiteral("save"), Qt::white, 18), QStringLiteral("Save"), panel);
    m_saveCounterName->setProperty("raised", true);
    m_saveCounterName->setMinimumHeight(38);
    m_saveCounterName->setCursor(Qt::PointingHandCursor);
    // Another "Save" is the database section's: this one says what it saves.
    m_saveCounterName->setAccessibleName(QStringLiteral("Save counter name"));
    m_saveCounterName->setToolTip(QStringLiteral("Save counter name"));
    row->addWidget(m_saveCounterName, 0, Qt::AlignBottom);
    column->addLayout(row);

    auto *note = new QLabel(QStringLiteral("Shown in the window's title and stored with every bill this PC saves, so "
                                           "that the invoice report can tell the counters apart. Left empty, the "
                                           "computer's name is used."),
                            panel);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
    column->addWidget(note);

    connect(m_saveCounterName, &QPushButton::clicked, this, &SettingsPage::_saveCounterName);
    // Return in the field saves as the button does.
    connect(m_counterName, &QLineEdit::returnPressed, this, &SettingsPage::_saveCounterName);
    return panel;
}

void SettingsPage::_saveCounterName()
{
    // A failed write returns early, so the title and the field keep the previous name in force.
    if (const SettingsStore::Written w = CounterName::set(m_counterName->text()); !w) {
        // The field keeps what was typed for another try; the name in force stays.
        notify(this, QStringLiteral("Failed: ") + w.error);
        return;
    }
    // The name in force now: what was typed, trimmed, or the computer's name for an empty field.
    m_counterName->setText(CounterName::current());
    // The window title includes the counter name, so it is rebuilt after every successful save.
    window()->setWindowTitle(MyApp::windowTitle());
    notify(this, QStringLiteral("Counter name saved"));
}

// Database

namespace {

const QString kHost = QStringLiteral("Host");
const QString kPort = QStringLiteral("Port");
const QString kDatabaseName = QStringLiteral("Database name");
const QString kUser = QStringLiteral("User");
const QString kPassword = QStringLiteral("Password");
const QString kNeutral = QStringLiteral("#424242");
const QString kGood = QStringLiteral("#2E7D32");
const QString kBad = QStringLiteral("#C62828");

// Reads "database/" plus `key` (e.g. "host" gives "database/host"), trimmed; a missing setting
// gives an empty string.
QString databaseSetting(const char *key)
{
    return SettingsStore::value(QStringLiteral("database/") + QLatin1String(key)).value_or(QString()).trimmed();
}

// Where the password file is, as its owner knows it ("~/.pgpass").
QString shownPasswordFile()
{
    // Both paths are cleaned first. With home "/home/u" and file "/home/u/.pgpass" this gives
    // "~/.pgpass"; the required '/' after home keeps "/home/u2/x" from matching. Any other file
    // shows in native separators.
    const QString file = QDir::cleanPath(PasswordFile::path());
    const QString home = QDir::cleanPath(QDir::homePath());
    if (file.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~/") + file.mid(home.size() + 1);
    return QDir::toNativeSeparators(file);
}

QString inUseText()
{
    // A null engine or a file engine both give the file text.
    const std::shared_ptr<const Engine> engine = DBHelper::engine();
    if (engine && engine->isServer())
        return QStringLiteral("In use now: the server ") + engine->serverAddress().value_or(ServerAddress()).describe();
    return QStringLiteral("In use now: this PC's own database file");
}

} // namespace

QWidget *SettingsPage::buildDatabase()
{
    QFrame *panel = makeCard(QStringLiteral("databasePanel"));
    panel->setFixedWidth(564);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(12);

    auto *heading = new QLabel(QStringLiteral("Database"), panel);
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #1A237E;"));
    auto *headingRow = new QHBoxLayout;
    headingRow->addWidget(heading);
    headingRow->addStretch(1);
    m_testRing = new ProgressRing(22, QColor(0x3F, 0x51, 0xB5), panel);
    m_testRing->hide();
    headingRow->addWidget(m_testRing);
    column->addLayout(headingRow);

    const auto note = [panel](const QString &text) {
        auto *label = new QLabel(text, panel);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
        return label;
    };
    QLabel *inUseNote = note(inUseText());
    inUseNote->setObjectName(QStringLiteral("databaseInUse"));
    column->addWidget(inUseNote);

    m_thisPc = new QRadioButton(QStringLiteral("This PC only"), panel);
    m_server = new QRadioButton(QStringLiteral("Shared server"), panel);
    auto *choice = new QButtonGroup(panel);
    auto *choiceRow = new QHBoxLayout;
    choiceRow->setSpacing(24);
    for (QRadioButton *r : {m_thisPc, m_server}) {
        r->setAccessibleName(r->text());
        r->setCursor(Qt::PointingHandCursor);
        // The keyboard focus shows as a tint of its own, as on the plain buttons.
        r->setStyleSheet(QStringLiteral("QRadioButton { padding: 4px 8px; border-radius: 4px; }"
                                        "QRadioButton:focus { background: #E8EAF6; }"));
        choice->addButton(r);
        choiceRow->addWidget(r);
    }
    choiceRow->addStretch(1);
    column->addLayout(choiceRow);

    // The fields show what the settings hold, also while "This PC only" is chosen, so that going
    // back to the server needs no typing. With nothing in the settings, the choice and the fields
    // are what is in use now (a server named on the command line or by PGSERVICE), so that a
    // save does not quietly undo an administrator's set-up.
    const QString engineSetting = databaseSetting("engine");
    const std::optional<ServerAddress> inUse = DBHelper::engine()->serverAddress();
    // Example: no engine setting and a server in use checks "Shared server" and fills the fields
    // from that server; a setting of "server" checks it too, and any other stored value checks
    // "This PC only".
    const bool chosenServer = engineSetting.isEmpty() ? inUse.has_value() : engineSetting == QLatin1String("server");
    const bool fromInUse = engineSetting.isEmpty() && inUse;
    // Only when the choice came from the engine in use do the fields show its address; otherwise
    // each shows its stored setting, empty when none.
    const auto shown = [&](const char *key, const QString &used) { return fromInUse ? used : databaseSetting(key); };
    const QList<QPair<QString, QString>> fields = {
        {kHost, shown("host", inUse ? inUse->host : QString())},
        {kPort, shown("port", inUse && inUse->port > 0 ? QString::number(inUse->port) : QString())},
        {kDatabaseName, shown("dbname", inUse ? inUse->dbname : QString())},
        {kUser, shown("user", inUse ? inUse->user : QString())},
        {kPassword, QString()}};
    for (const auto &[label, value] : fields) {
        auto *edit = new QLineEdit;
        FieldLimits::apply(edit, label == kPort ? FieldLimits::kNumber
                                 : label == kPassword ? FieldLimits::kPassword
                                                      : FieldLimits::kText);
        auto *field = new LabeledField(label, edit, panel);
        field->setText(value);
        // Greyed while "This PC only" is chosen, so that it shows they are not used.
        edit->setStyleSheet(edit->styleSheet()
                            + QStringLiteral("QLineEdit:disabled { background: #F5F5F5; color: #9E9E9E;"
                                             " border: 1px solid #E0E0E0; }"));
        // m_serverFields keeps the order Host, Port, Database name, User, Password; the grid
        // indexes below and m_serverFields.last() as the password depend on it.
        m_serverFields.append({label, field});
    }
    LabeledField *password = m_serverFields.last().second;
    password->setObscured(true);
    // Host beside port, database beside user, the password on its own line.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    grid->addWidget(m_serverFields[0].second, 0, 0);
    grid->addWidget(m_serverFields[1].second, 0, 1);
    grid->addWidget(m_serverFields[2].second, 1, 0);
    grid->addWidget(m_serverFields[3].second, 1, 1);
    grid->addWidget(password, 2, 0, 1, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    column->addLayout(grid);
    QLabel *passwordNote = note(QStringLiteral("The password is kept in your private password file (")
                                + shownPasswordFile()
                                + QStringLiteral(", readable by you only), never in the settings. Leave it empty "
                                                 "to keep the password stored there."));
    passwordNote->setObjectName(QStringLiteral("passwordNote"));
    column->addWidget(passwordNote);

    auto *buttons = new QHBoxLayout;
    m_saveDatabase = new QPushButton(IconFont::icon(QStringLiteral("save"), Qt::white, 18), QStringLiteral("Save"), panel);
    m_saveDatabase->setProperty("raised", true);
    m_testConnection = new QPushButton(QStringLiteral("Test connection"), panel);
    m_testConnection->setStyleSheet(QStringLiteral("QPushButton:focus { border: 2px solid #3F51B5; border-radius: 4px;"
                                                   " padding: 0 12px; background: #E8EAF6; }"
                                                   "QPushButton:disabled { color: #9E9E9E; }"));
    m_copyToServer = new QPushButton(panel);
    m_copyToServer->setStyleSheet(m_testConnection->styleSheet());
    m_copyToServer->setToolTip(QStringLiteral("Copies every figure of this PC's database file into the server's "
                                              "empty database, compares both and keeps nothing unless they match. "
                                              "The file is only read."));
    // Gives the copy button its idle text before the loop copies each button's text into its
    // accessible name.
    setCopyButton(false);
    for (QPushButton *b : {m_saveDatabase, m_testConnection, m_copyToServer}) {
        b->setMinimumHeight(38);
        b->setCursor(Qt::PointingHandCursor);
        b->setAccessibleName(b->text());
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    m_connectionResult = new QLabel(panel);
    m_connectionResult->setObjectName(QStringLiteral("connectionResult"));
    m_connectionResult->setTextFormat(Qt::PlainText);
    m_connectionResult->setWordWrap(true);
    m_connectionResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_connectionResult->hide();
    column->addWidget(m_connectionResult);
    column->addWidget(note(QStringLiteral("The choice takes effect when the program starts again.")));

    (chosenServer ? m_server : m_thisPc)->setChecked(true);
    setServerFieldsEnabled();
    connect(m_server, &QRadioButton::toggled, this, &SettingsPage::setServerFieldsEnabled);
    connect(m_testConnection, &QPushButton::clicked, this, &SettingsPage::_testConnection);
    connect(m_saveDatabase, &QPushButton::clicked, this, &SettingsPage::_saveDatabase);
    connect(m_copyToServer, &QPushButton::clicked, this, &SettingsPage::_copyToServer);
    return panel;
}

QLineEdit *SettingsPage::serverField(const QString &label) const
{
    for (const auto &[name, field] : m_serverFields) {
        if (name == label)
            return field->edit();
    }
    return nullptr;
}

void SettingsPage::setServerFieldsEnabled()
{
    // Fields disabled by "This PC only" lose any error shown on them; the test button needs the
    // server choice and no test already running.
    const bool server = m_server->isChecked();
    for (const auto &[name, field] : std::as_const(m_serverFields)) {
        field->setEnabled(server);
        if (!server)
            field->setError(QString());
    }
    m_testConnection->setEnabled(server && m_testing == 0);
    // Only a PC that keeps its figures in its own file has them to copy; a running copy can
    // always be stopped.
    m_copyToServer->setEnabled(m_copyStop || (server && !DBHelper::engine()->isServer()));
}

void SettingsPage::setCopyButton(bool copying)
{
    const QString text = copying ? QStringLiteral("Stop copying") : QStringLiteral("Copy this PC's data to the server");
    m_copyToServer->setText(text);
    m_copyToServer->setAccessibleName(text);
}

// An empty password field stores nothing and counts as success. Otherwise the password goes to the
// password file under host, port (empty when not positive), database and user, and the field is
// cleared once it is stored; a non-empty return is the reason it could not be stored.
QString SettingsPage::storeTypedPassword(const ServerAddress &address)
{
    const QString password = serverField(kPassword)->text();
    if (password.isEmpty())
        return {};
    const PasswordFile::Login login{address.host, address.port > 0 ? QString::number(address.port) : QString(),
                                    address.dbname, address.user};
    if (QString why = PasswordFile::store(login, password); !why.isEmpty())
        return why;
    serverField(kPassword)->clear();
    return {};
}

// Every field is checked and shows its own error or none; the focus goes to the first that fails.
// Host and database name are required; a port may be empty, but "0", "70000" or "80a" fail. User
// and password are not checked.
bool SettingsPage::checkServerFields()
{
    bool ok = true;
    for (const auto &[name, field] : std::as_const(m_serverFields)) {
        QString error;
        const QString text = field->text().trimmed();
        if ((name == kHost || name == kDatabaseName) && text.isEmpty()) {
            error = QStringLiteral("Required");
        } else if (name == kPort && !text.isEmpty()) {
            bool number = false;
            const int port = text.toInt(&number);
            if (!number || port < 1 || port > 65535)
                error = QStringLiteral("A number from 1 to 65535");
        }
        field->setError(error);
        if (!error.isEmpty() && ok) {
            field->edit()->setFocus();
            ok = false;
        }
    }
    return ok;
}

// An empty port becomes -1; the port text is turned into a number without its own check, so
// callers run checkServerFields first.
ServerAddress SettingsPage::typedAddress() const
{
    ServerAddress a;
    a.host = serverField(kHost)->text().trimmed();
    const QString port = serverField(kPort)->text().trimmed();
    a.port = port.isEmpty() ? -1 : port.toInt();
    a.dbname = serverField(kDatabaseName)->text().trimmed();
    a.user = serverField(kUser)->text().trimmed();
    // A service an administrator put in the settings stays part of the choice.
    a.service = databaseSetting("service");
    return a;
}

// The colour is passed in, kNeutral, kGood or kBad, and the label stays shown until _saveDatabase
// hides it.
void SettingsPage::showConnectionResult(const QString &text, const QString &color)
{
    m_connectionResult->setText(text);
    m_connectionResult->setAccessibleName(text);
    m_connectionResult->setStyleSheet(QStringLiteral("font-size: 13px; color: ") + color + QLatin1Char(';'));
    m_connectionResult->show();
    // Said by a screen reader as it appears, as the notification bar's texts are.
    QAccessibleEvent event(m_connectionResult, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

void SettingsPage::_testConnection()
{
    // One test at a time, only with the server chosen and the fields valid.
    if (m_testing > 0 || !m_server->isChecked() || !checkServerFields())
        return;
    const ServerAddress address = typedAddress();
    // The typed password goes to this one connection and is dropped with it.
    const QString password = serverField(kPassword)->text();
    // Each test is numbered; its result is shown only while its number is still m_lastTest.
    const int test = ++m_lastTest;
    ++m_testing;
    m_testConnection->setEnabled(false);
    m_testRing->show();
    showConnectionResult(QStringLiteral("Testing the connection to ") + address.describe() + QStringLiteral("…"),
                         kNeutral);
    QPointer<SettingsPage> self(this);
    QThread *thread = QThread::create([self, address, password, test] {
        const ServerCheck::Outcome outcome = ServerCheck::test(address, password);
        QMetaObject::invokeMethod(
            qApp,
            [self, outcome, test] {
                if (!self)
                    return;
                --self->m_testing;
                // The ring shows while any test is still running; setServerFieldsEnabled enables
                // the test button again once m_testing is back to zero.
                self->m_testRing->setVisible(self->m_testing > 0);
                self->setServerFieldsEnabled();
                if (test == self->m_lastTest)
                    self->showConnectionResult(outcome.text, outcome.ok() ? kGood : kBad);
            },
            Qt::QueuedConnection);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void SettingsPage::_saveDatabase()
{
    const bool server = m_server->isChecked();
    // "This PC only" saves without checking the server fields, which then keep their stored
    // settings.
    if (server && !checkServerFields())
        return;
    const auto failed = [this](const QString &why) {
        showConnectionResult(QStringLiteral("Not saved: ") + why, kBad);
        notify(this, QStringLiteral("Failed: ") + why);
    };
    if (server) {
        const ServerAddress address = typedAddress();
        // The password first: should it not be stored, nothing changes and the settings still
        // name the server that works today.
        if (const QString why = storeTypedPassword(address); !why.isEmpty()) {
            failed(why);
            return;
        }
        const QList<QPair<QString, QString>> values = {
            {QStringLiteral("database/host"), address.host},
            {QStringLiteral("database/port"), address.port > 0 ? QString::number(address.port) : QString()},
            {QStringLiteral("database/dbname"), address.dbname},
            {QStringLiteral("database/user"), address.user},
        };
        for (const auto &[key, value] : values) {
            if (const SettingsStore::Written w = SettingsStore::setValue(key, value); !w) {
                failed(w.error);
                return;
            }
        }
    }
    // The choice itself last: a failure above leaves the one in force.
    if (const SettingsStore::Written w =
            SettingsStore::setValue(QStringLiteral("database/engine"), server ? QStringLiteral("server")
                                                                              : QStringLiteral("file"));
        !w) {
        failed(w.error);
        return;
    }
    const std::shared_ptr<const Engine> engine = DBHelper::engine();
    // Compares the engine in force with the choice just saved: saving "This PC only" while the
    // file is in use, or the same server address, needs no restart.
    const bool same = server ? engine->isServer() && engine->serverAddress() == typedAddress() : !engine->isServer();
    const QString text = same ? QStringLiteral("Database choice saved.")
                              : QStringLiteral("Database choice saved. Restart the program to use the new database.");
    // An earlier test result is hidden, as it may describe other values than the ones saved.
    m_connectionResult->hide();
    notify(this, text);
}

void SettingsPage::_copyToServer()
{
    // While a copy runs the same button stops it: the flag is shared with the copy thread, and the
    // button stays disabled until that thread reports its end.
    if (m_copyStop) {
        m_copyStop->store(true);
        m_copyToServer->setEnabled(false);
        showConnectionResult(QStringLiteral("Stopping the copy…"), kNeutral);
        return;
    }
    // A copy needs the server choice, a file engine in use (the file is the source) and valid
    // fields.
    if (!m_server->isChecked() || DBHelper::engine()->isServer() || !checkServerFields())
        return;
    const ServerAddress address = typedAddress();
    // The copy reaches the server as the program will: through the password file.
    if (const QString why = storeTypedPassword(address); !why.isEmpty()) {
        showConnectionResult(QStringLiteral("Not copied: ") + why, kBad);
        notify(this, QStringLiteral("Failed: ") + why);
        return;
    }
    // The file's path is read here on the window's thread, before the thread starts.
    const QString file = DBHelper::databasePath();
    m_copyStop = std::make_shared<std::atomic<bool>>(false);
    setCopyButton(true);
    m_testRing->show();
    showConnectionResult(QStringLiteral("Copying this PC's data to ") + address.describe() + QStringLiteral("…"),
                         kNeutral);
    QPointer<SettingsPage> self(this);
    const std::shared_ptr<std::atomic<bool>> stop = m_copyStop;
    // A screen left mid-copy stops it: nothing is kept, so no copy runs on unseen.
    connect(this, &QObject::destroyed, [stop] { stop->store(true); });
    QThread *thread = QThread::create([self, address, file, stop] {
        qint64 shownPercent = -1;
        CopyToServer::Stage shownStage = CopyToServer::Stage::Preparing;
        // Progress is posted only when the stage or the whole percent changes: 250 of 1,000 rows
        // gives 25, and a total of 0 counts as 100.
        const auto progress = [&](CopyToServer::Stage stage, qint64 done, qint64 total) {
            const qint64 percent = total > 0 ? done * 100 / total : 100;
            if (stage == shownStage && percent == shownPercent)
                return;
            shownStage = stage;
            shownPercent = percent;
            const QString text = CopyToServer::stageName(stage) + QStringLiteral(": %1 of %2 rows").arg(QLocale().toString(done),
                                                                               QLocale().toString(total));
            QMetaObject::invokeMethod(
                qApp,
                [self, text] {
                    // After a stop is asked for, or once the page is gone, progress texts no
                    // longer replace what is shown.
                    if (self && self->m_copyStop && !self->m_copyStop->load())
                        self->m_connectionResult->setText(text);
                },
                Qt::QueuedConnection);
        };
        const CopyToServer::Result result = CopyToServer::copy(file, address, progress, stop.get());
        QMetaObject::invokeMethod(
            qApp,
            [self, result] {
                if (!self)
                    return;
                // The flag is cleared before setServerFieldsEnabled, so the copy button is enabled
                // again by the idle rule, not the stop rule.
                self->m_copyStop.reset();
                self->setCopyButton(false);
                self->m_testRing->setVisible(self->m_testing > 0);
                self->setServerFieldsEnabled();
                const QString text =
                    result.ok ? result.message
                                    + QStringLiteral(" Choose \"Shared server\", save, and start the program again "
                                                     "to work on the server.")
                              : result.message;
                self->showConnectionResult(text, result.ok ? kGood : kBad);
                notify(self, result.ok ? result.message : QStringLiteral("Failed: ") + result.message);
            },
            Qt::QueuedConnection);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
