#pragma once

#include <QWidget>
#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;
class ProgressRing;

// The signed-in account's business profile: read at creation, written by "Save Changes".
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    // The text input labelled `label` ("Business Name"), or null while loading.
    QLineEdit *input(const QString &label) const;
    QPushButton *saveButton() const { return m_save; }

private slots:
    void _loadUserData();
    void _saveProfile();

private:
    QWidget *_buildTextField(const QString &label, QLineEdit *edit, bool readOnly = false);
    void buildForm();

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
};
