#pragma once

#include "printing/receipt_printer.h"

#include <QFrame>

class LabeledField;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The settings card "Receipt printer": the system print dialog (the default) or a receipt printer
// reached directly, with its paper, cutter and cash drawer; saved as one value.
class ReceiptPrinterSection : public QFrame {
    Q_OBJECT
public:
    explicit ReceiptPrinterSection(QWidget *parent = nullptr);

    QRadioButton *dialogChoice() const { return m_dialog; }
    QRadioButton *directChoice() const { return m_direct; }
    QRadioButton *networkChoice() const { return m_network; }
    QRadioButton *deviceChoice() const { return m_device; }
    // The field labelled `label` ("Printer host", "Printer port", "Device file", "Pulse on (ms)", "Pulse off (ms)").
    QLineEdit *field(const QString &label) const;
    QComboBox *paperWidth() const { return m_paper; }
    QComboBox *drawerPin() const { return m_pin; }
    QCheckBox *cutBox() const { return m_cut; }
    QCheckBox *drawerBox() const { return m_drawer; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *testPageButton() const { return m_testPage; }
    // What the last save or test page came to.
    QLabel *result() const { return m_result; }

    // The settings as typed (a number field that holds no number reads as -1).
    ReceiptPrinter::Settings typed() const;

private slots:
    void _save();
    void _printTestPage();

private:
    void showSettings(const ReceiptPrinter::Settings &s);
    void setFieldsEnabled();
    // The typed settings when they can be used; otherwise shows why and gives nothing.
    std::optional<ReceiptPrinter::Settings> checked();
    void showResult(const QString &text, bool good);

    QRadioButton *m_dialog = nullptr;
    QRadioButton *m_direct = nullptr;
    QRadioButton *m_network = nullptr;
    QRadioButton *m_device = nullptr;
    LabeledField *m_host = nullptr;
    LabeledField *m_port = nullptr;
    LabeledField *m_devicePath = nullptr;
    QComboBox *m_paper = nullptr;
    QCheckBox *m_cut = nullptr;
    QCheckBox *m_drawer = nullptr;
    LabeledField *m_pulseOn = nullptr;
    LabeledField *m_pulseOff = nullptr;
    QComboBox *m_pin = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_testPage = nullptr;
    QLabel *m_result = nullptr;
    bool m_printing = false;
};
