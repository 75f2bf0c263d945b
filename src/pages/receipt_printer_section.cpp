/*
 * Builds the "Receipt printer" settings card. It offers the system print dialog, or a receipt
 * printer driven directly over the network or through a device file, with paper width, cutter and
 * cash-drawer pulse settings. The constructor lays out the controls, fills them from
 * ReceiptPrinter::load() through showSettings, and wires the choices to setFieldsEnabled so that
 * unused fields grey out. Save and Print test page both go through checked(). It reads the fields
 * with typed(), asks ReceiptPrinter::problem for a reason to refuse, and shows that reason under
 * the field it concerns and in the result line. m_printing keeps a second test page from starting
 * while one is being sent.
 */
#include "receipt_printer_section.h"

#include "widgets/field_limits.h"
#include "widgets/icon_font.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"
#include "widgets/soft_shadow.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// These labels are also the keys that field() matches. Changing one changes the string that
// callers of field() must pass.
const QString kHost = QStringLiteral("Printer host");
const QString kPort = QStringLiteral("Printer port");
const QString kDevice = QStringLiteral("Device file");
const QString kPulseOn = QStringLiteral("Pulse on (ms)");
const QString kPulseOff = QStringLiteral("Pulse off (ms)");

// A grey, wrapped note shown in plain text, so characters that look like markup appear literally.
QLabel *noteLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
    return label;
}

// A choice with its label above it, as the text fields have theirs.
QWidget *labelled(const QString &label, QWidget *control, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *caption = new QLabel(label, box);
    caption->setTextFormat(Qt::PlainText);
    caption->setStyleSheet(QStringLiteral("color: #424242; font-size: 13px;"));
    // The buddy link ties the caption to the control, and the accessible name gives screen readers
    // the same words shown above it.
    caption->setBuddy(control);
    control->setAccessibleName(label);
    control->setMinimumHeight(36);
    column->addWidget(caption);
    column->addWidget(control);
    return box;
}

// Reads a whole number, ignoring surrounding spaces. Empty or non-numeric text such as "" or "12a"
// gives -1, which is how typed() reports "no number". A typed negative such as "-5" comes through
// as -5.
int numberIn(const LabeledField *field)
{
    bool ok = false;
    const int n = field->text().trimmed().toInt(&ok);
    return ok ? n : -1;
}

} // namespace

ReceiptPrinterSection::ReceiptPrinterSection(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("receiptPrinterPanel"));
    setStyleSheet(QStringLiteral("QFrame#receiptPrinterPanel { background: white; border-radius: 12px; }"));
    addSoftShadow(this, 12, 10, QColor(0, 0, 0, 32), 3);
    setFixedWidth(564);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(12);

    auto *heading = new QLabel(QStringLiteral("Receipt printer"), this);
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #1A237E;"));
    column->addWidget(heading);

    const QString radioStyle = QStringLiteral("QRadioButton { padding: 4px 8px; border-radius: 4px; }"
                                              "QRadioButton:focus { background: #E8EAF6; }");
    // Each pair gets its own QButtonGroup, so dialog/direct and network/device are exclusive
    // separately. Without the groups, all four siblings of the same parent would be auto-exclusive
    // together, and only one of the four could be checked.
    const auto choiceRow = [&](QRadioButton *a, QRadioButton *b) {
        auto *group = new QButtonGroup(this);
        auto *row = new QHBoxLayout;
        row->setSpacing(24);
        for (QRadioButton *r : {a, b}) {
            r->setAccessibleName(r->text());
            r->setCursor(Qt::PointingHandCursor);
            r->setStyleSheet(radioStyle);
            group->addButton(r);
            row->addWidget(r);
        }
        row->addStretch(1);
        column->addLayout(row);
    };
    m_dialog = new QRadioButton(QStringLiteral("System print dialog"), this);
    m_direct = new QRadioButton(QStringLiteral("Receipt printer (ESC/POS)"), this);
    choiceRow(m_dialog, m_direct);
    m_network = new QRadioButton(QStringLiteral("Network"), this);
    m_device = new QRadioButton(QStringLiteral("Device file"), this);
    choiceRow(m_network, m_device);

    // Builds a labelled, length-limited edit. The disabled style is appended to the edit's
    // existing style sheet rather than replacing it, so greyed fields look greyed without losing
    // their other styling.
    const auto textField = [this](const QString &label, int limit) {
        auto *edit = new QLineEdit;
        FieldLimits::apply(edit, limit);
        auto *field = new LabeledField(label, edit, this);
        edit->setStyleSheet(edit->styleSheet()
                            + QStringLiteral("QLineEdit:disabled { background: #F5F5F5; color: #9E9E9E;"
                                             " border: 1px solid #E0E0E0; }"));
        return field;
    };
    m_host = textField(kHost, FieldLimits::kText);
    m_port = textField(kPort, FieldLimits::kNumber);
    m_devicePath = textField(kDevice, FieldLimits::kText);
    // Only a placeholder: an empty device path stays empty in typed().
    m_devicePath->edit()->setPlaceholderText(QStringLiteral("/dev/usb/lp0"));
    auto *connection = new QGridLayout;
    connection->setHorizontalSpacing(16);
    connection->setVerticalSpacing(12);
    connection->addWidget(m_host, 0, 0);
    connection->addWidget(m_port, 0, 1);
    // The device path spans both columns of the second row. The 3:2 stretch gives the host more
    // width than the port.
    connection->addWidget(m_devicePath, 1, 0, 1, 2);
    connection->setColumnStretch(0, 3);
    connection->setColumnStretch(1, 2);
    column->addLayout(connection);

    m_paper = new QComboBox(this);
    // The item data is what typed() reads back as paperMm. showSettings maps 58 to the second
    // entry and any other value to the 80 mm entry.
    m_paper->addItem(QStringLiteral("80 mm (48 characters)"), 80);
    m_paper->addItem(QStringLiteral("58 mm (32 characters)"), 58);
    column->addWidget(labelled(QStringLiteral("Paper width"), m_paper, this));

    m_cut = new QCheckBox(QStringLiteral("Cut after each bill"), this);
    m_drawer = new QCheckBox(QStringLiteral("Open the cash drawer after each bill"), this);
    for (QCheckBox *box : {m_cut, m_drawer}) {
        box->setAccessibleName(box->text());
        box->setCursor(Qt::PointingHandCursor);
        box->setStyleSheet(QStringLiteral("QCheckBox { padding: 4px 8px; border-radius: 4px; }"
                                          "QCheckBox:focus { background: #E8EAF6; }"));
        column->addWidget(box);
    }
    m_pulseOn = textField(kPulseOn, FieldLimits::kNumber);
    m_pulseOff = textField(kPulseOff, FieldLimits::kNumber);
    m_pin = new QComboBox(this);
    // As with paper, the data (2 or 5) is the stored pin. showSettings maps 5 to the second entry
    // and anything else to Pin 2.
    m_pin->addItem(QStringLiteral("Pin 2"), 2);
    m_pin->addItem(QStringLiteral("Pin 5"), 5);
    auto *drawerRow = new QHBoxLayout;
    drawerRow->setSpacing(16);
    drawerRow->addWidget(m_pulseOn, 1);
    drawerRow->addWidget(m_pulseOff, 1);
    drawerRow->addWidget(labelled(QStringLiteral("Drawer pin"), m_pin, this), 1, Qt::AlignTop);
    column->addLayout(drawerRow);

    auto *buttons = new QHBoxLayout;
    m_save = new QPushButton(IconFont::icon(QStringLiteral("save"), Qt::white, 18), QStringLiteral("Save"), this);
    m_save->setProperty("raised", true);
    // The other sections have a "Save" of their own: this one says what it saves.
    m_save->setAccessibleName(QStringLiteral("Save receipt printer"));
    m_save->setToolTip(QStringLiteral("Save receipt printer"));
    m_testPage = new QPushButton(QStringLiteral("Print test page"), this);
    m_testPage->setAccessibleName(m_testPage->text());
    m_testPage->setStyleSheet(QStringLiteral("QPushButton:focus { border: 2px solid #3F51B5; border-radius: 4px;"
                                             " padding: 0 12px; background: #E8EAF6; }"
                                             "QPushButton:disabled { color: #9E9E9E; }"));
    for (QPushButton *b : {m_save, m_testPage}) {
        b->setMinimumHeight(38);
        b->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("receiptPrinterResult"));
    m_result->setTextFormat(Qt::PlainText);
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stays hidden until showResult first gives it text.
    m_result->hide();
    column->addWidget(m_result);
    column->addWidget(noteLabel(QStringLiteral("Bills, \"Print Again\" and the test page go where this says. A receipt "
                                               "printer gets the bill as text in code page 437; a line that code "
                                               "page cannot show is printed as a picture."),
                                this));

    // showSettings ends by calling setFieldsEnabled itself. That is why the first greying is right
    // even though the toggled connections are made only afterwards.
    showSettings(ReceiptPrinter::load());
    // One button per exclusive pair is enough. Checking the partner button unchecks this one,
    // which emits toggled too, so every change reaches setFieldsEnabled once.
    for (QRadioButton *r : {m_direct, m_network})
        connect(r, &QRadioButton::toggled, this, &ReceiptPrinterSection::setFieldsEnabled);
    connect(m_drawer, &QCheckBox::toggled, this, &ReceiptPrinterSection::setFieldsEnabled);
    connect(m_save, &QPushButton::clicked, this, &ReceiptPrinterSection::_save);
    connect(m_testPage, &QPushButton::clicked, this, &ReceiptPrinterSection::_printTestPage);
}

// Pairs each field with its label constant and returns that field's edit. A label that matches
// none of the five gives nullptr.
QLineEdit *ReceiptPrinterSection::field(const QString &label) const
{
    for (LabeledField *f : {m_host, m_port, m_devicePath, m_pulseOn, m_pulseOff}) {
        if (label
            == (f == m_host         ? kHost
                : f == m_port       ? kPort
                : f == m_devicePath ? kDevice
                : f == m_pulseOn    ? kPulseOn
                                    : kPulseOff))
            return f->edit();
    }
    return nullptr;
}

// Maps the stored settings onto the controls. Paper and pin fall back to their first entries for
// any value other than 58 or 5. The final setFieldsEnabled makes the greying match and clears any
// old field errors.
void ReceiptPrinterSection::showSettings(const ReceiptPrinter::Settings &s)
{
    (s.direct ? m_direct : m_dialog)->setChecked(true);
    (s.network ? m_network : m_device)->setChecked(true);
    m_host->setText(s.host);
    m_port->setText(QString::number(s.port));
    m_devicePath->setText(s.device);
    m_paper->setCurrentIndex(s.paperMm == 58 ? 1 : 0);
    m_cut->setChecked(s.cut);
    m_drawer->setChecked(s.openDrawer);
    m_pulseOn->setText(QString::number(s.pulseOnMs));
    m_pulseOff->setText(QString::number(s.pulseOffMs));
    m_pin->setCurrentIndex(s.drawerPin == 5 ? 1 : 0);
    setFieldsEnabled();
}

// Example: direct with device file and the drawer unticked enables the network/device choice, the
// device path, paper, cut, the drawer box and the test page. Host, port, both pulse fields and the
// pin stay greyed.
void ReceiptPrinterSection::setFieldsEnabled()
{
    // Greyed where they are not used, so that it shows; what they hold is kept for later.
    const bool direct = m_direct->isChecked();
    const bool network = m_network->isChecked();
    m_network->setEnabled(direct);
    m_device->setEnabled(direct);
    m_host->setEnabled(direct && network);
    m_port->setEnabled(direct && network);
    m_devicePath->setEnabled(direct && !network);
    m_paper->setEnabled(direct);
    m_cut->setEnabled(direct);
    m_drawer->setEnabled(direct);
    const bool drawer = direct && m_drawer->isChecked();
    m_pulseOn->setEnabled(drawer);
    m_pulseOff->setEnabled(drawer);
    m_pin->setEnabled(drawer);
    // While a test page is being sent, m_printing keeps the button off even if this runs again.
    m_testPage->setEnabled(direct && !m_printing);
    // Every change of choice clears the field messages, since a message may refer to a field that
    // is now greyed.
    for (LabeledField *f : {m_host, m_port, m_devicePath, m_pulseOn, m_pulseOff})
        f->setError(QString());
}

ReceiptPrinter::Settings ReceiptPrinterSection::typed() const
{
    ReceiptPrinter::Settings s;
    s.direct = m_direct->isChecked();
    s.network = m_network->isChecked();
    // The host is trimmed, while the device path below is kept exactly as typed.
    s.host = m_host->text().trimmed();
    s.port = numberIn(m_port);
    s.device = m_devicePath->text();
    s.paperMm = m_paper->currentData().toInt();
    s.cut = m_cut->isChecked();
    s.openDrawer = m_drawer->isChecked();
    s.pulseOnMs = numberIn(m_pulseOn);
    s.pulseOffMs = numberIn(m_pulseOff);
    s.drawerPin = m_pin->currentData().toInt();
    // Greyed pulse fields are not checked; what cannot be used there is not stored either.
    if (!s.openDrawer && !ReceiptPrinter::pulseUsable(s.pulseOnMs, s.pulseOffMs)) {
        // Example: drawer unticked and the pulse-on field empty reads as -1, which is not usable.
        // Both pulse values then go back to a default-constructed Settings' values, together, even
        // when only one of them was bad.
        s.pulseOnMs = ReceiptPrinter::Settings{}.pulseOnMs;
        s.pulseOffMs = ReceiptPrinter::Settings{}.pulseOffMs;
    }
    return s;
}

std::optional<ReceiptPrinter::Settings> ReceiptPrinterSection::checked()
{
    const ReceiptPrinter::Settings s = typed();
    // Messages are cleared first, so a stale one never stays under a field that is now correct.
    for (LabeledField *f : {m_host, m_port, m_devicePath, m_pulseOn, m_pulseOff})
        f->setError(QString());
    // The print dialog uses none of the printer fields, so nothing is checked.
    if (!s.direct)
        return s;
    const QString why = ReceiptPrinter::problem(s);
    if (why.isEmpty())
        return s;
    // The message under the field it is about, and in the result line for a screen reader.
    ReceiptPrinter::Settings connectionOnly = s;
    // To place the message, the settings are checked again with the drawer turned off. If they
    // still fail, the fault is in the connection: the device path in device mode, the host when it
    // is empty, otherwise the port. If they pass, the fault is in the pulse values.
    connectionOnly.openDrawer = false;
    // Asks about the pulse-on value with a fixed off value. When that fails, the pulse-on field
    // gets the message; otherwise pulse off does.
    const bool pulseOnBad = !ReceiptPrinter::pulseUsable(s.pulseOnMs, 2);
    LabeledField *at = !ReceiptPrinter::problem(connectionOnly).isEmpty() ? (!s.network         ? m_devicePath
                                                                             : s.host.isEmpty() ? m_host
                                                                                                : m_port)
                                                                          : (pulseOnBad ? m_pulseOn : m_pulseOff);
    at->setError(why);
    showResult(why, false);
    return std::nullopt;
}

void ReceiptPrinterSection::showResult(const QString &text, bool good)
{
    m_result->setText(text);
    m_result->setAccessibleName(text);
    // Green for success, red for failure.
    m_result->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(good ? "#2E7D32" : "#C62828"));
    m_result->show();
    // An Alert event makes screen readers announce the new text even though focus does not move.
    QAccessibleEvent event(m_result, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

void ReceiptPrinterSection::_save()
{
    const std::optional<ReceiptPrinter::Settings> s = checked();
    if (!s)
        return;
    // A failed write shows the store's error text, and no notification is raised.
    if (const SettingsStore::Written w = ReceiptPrinter::save(*s); !w) {
        showResult(QStringLiteral("Failed: ") + w.error, false);
        return;
    }
    // For a direct printer, the message names its destination through describe().
    const QString text = s->direct ? QStringLiteral("Receipt printer saved: bills go to ") + s->describe()
                                   : QStringLiteral("Receipt printer saved: bills go to the system print dialog");
    showResult(text, true);
    notify(this, QStringLiteral("Receipt printer saved"));
}

void ReceiptPrinterSection::_printTestPage()
{
    // Stops a second test page while the first is still being built or sent.
    if (m_printing)
        return;
    const std::optional<ReceiptPrinter::Settings> s = checked();
    // Invalid settings have already shown their reason in checked(). The print dialog has no test
    // page, so nothing is sent.
    if (!s || !s->direct)
        return;
    m_printing = true;
    m_testPage->setEnabled(false);
    // Lets the method see whether the section was destroyed while the page was being built and
    // sent. If it was, the method returns without touching any member.
    QPointer<ReceiptPrinterSection> self(this);
    QString error;
    // Any std::exception from building or sending the page becomes the text shown after "Failed:
    // ".
    try {
        const QByteArray page = EscPos::testPage(s->options(), s->describe());
        ReceiptPrinter::sendAside(page, *s);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self)
        return;
    m_printing = false;
    // Now that m_printing is false, this turns the test page button back on when direct is chosen,
    // and clears field messages.
    setFieldsEnabled();
    if (error.isEmpty())
        showResult(QStringLiteral("Test page sent to ") + s->describe(), true);
    else
        showResult(QStringLiteral("Failed: ") + error, false);
}
