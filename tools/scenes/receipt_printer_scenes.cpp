// The "Receipt printer" section of the settings screen: a network printer with the cash drawer,
// after a test page went to a printer that was not there.
#include "../scene.h"

#include "HomePage.h"
#include "pages/receipt_printer_section.h"
#include "pages/setting_page.h"
#include "widgets/navigator.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>

namespace {

Navigator *receiptPrinterSection(bool testPage)
{
    Navigator *w = signedInWindow();
    settle(100);
    auto *home = qobject_cast<HomePage *>(w->top());
    if (!home)
        return w;
    home->choose(13);
    settle(400);
    home->rail()->ensureWidgetVisible(home->railButton(13));
    auto *page = home->findChild<SettingsPage *>();
    if (!page || !page->receiptPrinterSection())
        return w;
    ReceiptPrinterSection *section = page->receiptPrinterSection();
    section->directChoice()->click();
    section->field(QStringLiteral("Printer host"))->setText(QStringLiteral("192.168.1.50"));
    if (!section->drawerBox()->isChecked())
        section->drawerBox()->click();
    if (testPage) {
        // Nothing listens on this loopback port: the test page fails at once, as it shows.
        section->field(QStringLiteral("Printer host"))->setText(QStringLiteral("127.0.0.1"));
        section->field(QStringLiteral("Printer port"))->setText(QStringLiteral("9"));
        section->testPageButton()->click();
    }
    if (auto *scroll = page->findChild<QScrollArea *>())
        scroll->ensureWidgetVisible(section->result()->isVisible() ? static_cast<QWidget *>(section->result())
                                                                   : section->testPageButton(),
                                    0, 120);
    settle(200);
    return w;
}

SceneRegistrar direct{
    {QStringLiteral("account_settings_receipt_printer"), [] { return receiptPrinterSection(false); }}};
SceneRegistrar failed{
    {QStringLiteral("account_settings_receipt_printer_failed"), [] { return receiptPrinterSection(true); }}};

} // namespace
