#pragma once

#include <atomic>
#include <memory>

#include "database/engine.h"

#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class LabeledField;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QVBoxLayout;
class ProgressRing;
class RecordTableModel;
class ReceiptPrinterSection;

// The signed-in account's business profile: read at creation, written by "Save Changes".
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    // The text input labelled `label` ("Business Name"), or null while loading.
    QLineEdit *input(const QString &label) const;
    QPushButton *saveButton() const { return m_save; }

    // The "Backups" section: the copies kept beside the database, and what can be done with them.
    QTableView *backupTable() const { return m_backupTable; }
    QPushButton *backUpNowButton() const { return m_backUpNow; }
    QPushButton *backUpToButton() const { return m_backUpTo; }
    QPushButton *restoreButton() const { return m_restore; }
    // True while a backup or the list is being made on its worker thread.
    bool backupBusy() const { return m_backupJobs > 0; }

    // The "This counter" section: the name this PC's bills are stored with, shown in the title.
    QLineEdit *counterNameField() const { return m_counterName; }
    QPushButton *saveCounterNameButton() const { return m_saveCounterName; }

    // The "Receipt printer" section: where bills are printed.
    ReceiptPrinterSection *receiptPrinterSection() const { return m_receiptPrinter; }

    // The "Database" section: this PC's file or a shared server, from the next start on.
    QRadioButton *thisPcChoice() const { return m_thisPc; }
    QRadioButton *serverChoice() const { return m_server; }
    // The server field labelled `label` ("Host", "Port", "Database name", "User", "Password").
    QLineEdit *serverField(const QString &label) const;
    QPushButton *testConnectionButton() const { return m_testConnection; }
    QPushButton *saveDatabaseButton() const { return m_saveDatabase; }
    // Copies this PC's file to the typed server's empty database; while it runs, "Stop copying".
    QPushButton *copyToServerButton() const { return m_copyToServer; }
    bool copyBusy() const { return m_copyStop != nullptr; }
    // What the last "Test connection" found, or why the last save failed.
    QLabel *connectionResult() const { return m_connectionResult; }
    bool connectionTestBusy() const { return m_testing > 0; }

private slots:
    void _loadUserData();
    void _saveProfile();
    void _loadBackups();
    void _backUpNow();
    void _backUpToFolder();
    void _restore();
    void _testConnection();
    void _saveDatabase();
    void _copyToServer();
    void _saveCounterName();

private:
    QWidget *_buildTextField(const QString &label, QLineEdit *edit, bool readOnly = false);
    void buildForm();
    QWidget *buildBackups();
    QWidget *buildDatabase();
    QWidget *buildCounter();
    void setServerFieldsEnabled();
    // Whether the server fields can be used (a host, a database name, a port that is a number);
    // otherwise the fields say what is wrong.
    bool checkServerFields();
    ServerAddress typedAddress() const;
    void showConnectionResult(const QString &text, const QString &color);
    // Writes a typed password into the private password file for `address` and clears the field;
    // empty when done (or nothing typed), else why it was not stored.
    QString storeTypedPassword(const ServerAddress &address);
    void setCopyButton(bool copying);
    // Runs `job` on a thread of its own and `done` back here, if the screen still exists;
    // otherwise `screenGone` (if any), on the window thread.
    void runJob(std::function<QVariant()> job, std::function<void(const QVariant &)> done,
                std::function<void(const QVariant &)> screenGone = {});
    void setBackupButtonsEnabled();

    QVBoxLayout *m_layout;
    ProgressRing *m_ring;
    bool m_loading = true;
    std::optional<qint64> m_accountId;
    QLineEdit *businessNameController = nullptr;
    QLineEdit *usernameController = nullptr;
    QLineEdit *m_fullName = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_mobile = nullptr;
    QLineEdit *m_location = nullptr;
    QList<QPair<QString, QLineEdit *>> m_inputs;
    QPushButton *m_save = nullptr;

    QTableView *m_backupTable = nullptr;
    RecordTableModel *m_backupModel = nullptr;
    QPushButton *m_backUpNow = nullptr;
    QPushButton *m_backUpTo = nullptr;
    QPushButton *m_restore = nullptr;
    ProgressRing *m_backupRing = nullptr;
    int m_backupJobs = 0;

    QLineEdit *m_counterName = nullptr;
    ReceiptPrinterSection *m_receiptPrinter = nullptr;
    QPushButton *m_saveCounterName = nullptr;

    QRadioButton *m_thisPc = nullptr;
    QRadioButton *m_server = nullptr;
    QList<QPair<QString, LabeledField *>> m_serverFields;
    QPushButton *m_testConnection = nullptr;
    QPushButton *m_saveDatabase = nullptr;
    QPushButton *m_copyToServer = nullptr;
    // Set while a copy runs; the copy stops at its next batch of rows once it holds true.
    std::shared_ptr<std::atomic<bool>> m_copyStop;
    QLabel *m_connectionResult = nullptr;
    ProgressRing *m_testRing = nullptr;
    int m_testing = 0;
    int m_lastTest = 0;
};
