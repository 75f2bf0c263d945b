#include "HomePage.h"

#include "core/clock.h"
#include "core/reorder.h"
#include "database/db_error.h"
#include "database/db_helper.h"
#include "pages/balance_sheet_page.h"
#include "pages/daily_product_upload.h"
#include "pages/daily_product_upload_history_page.h"
#include "pages/day_close_page.h"
#include "pages/expenses_page.h"
#include "pages/ingredients_page.h"
#include "pages/invoice_entry_page.h"
#include "pages/invoice_page.h"
#include "pages/invoice_report_page.h"
#include "pages/login_page.h"
#include "pages/materials_page.h"
#include "pages/product_page.h"
#include "pages/purchase_page.h"
#include "pages/purchase_report_page.h"
#include "pages/raw_material_page.h"
#include "pages/setting_page.h"
#include "pages/stock_page.h"
#include "pages/usage_report_page.h"
#include "platform/settings_store.h"
#include "widgets/icon_font.h"
#include "widgets/navigator.h"
#include "widgets/search_shortcut.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A rail entry: a plain button whose one action opens its screen. The entry of the screen shown
// carries the "selected" property, for its look and for a screen reader.
class RailButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    bool isCurrent() const { return property("selected").toBool(); }
    bool opensScreen = true; // not "Logout", which is never the one shown
};

// The entry as a screen reader meets it: a button named by its label, selectable, with the
// entry of the screen shown marked selected, so the reader says which screen is open.
class RailButtonAccessible : public QAccessibleWidget {
public:
    explicit RailButtonAccessible(RailButton *button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const auto *button = static_cast<RailButton *>(widget());
        s.selectable = button->opensScreen;
        s.selected = button->isCurrent();
        return s;
    }
    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled())
            names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && widget()->isEnabled())
            static_cast<RailButton *>(widget())->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface *railButtonAccessible(const QString &className, QObject *object)
{
    if (className != QLatin1String("QToolButton"))
        return nullptr;
    auto *button = dynamic_cast<RailButton *>(object);
    return button ? new RailButtonAccessible(button) : nullptr;
}

// The main window that follows the writes (one at a time).
HomePage *s_listening = nullptr;

} // namespace

const QList<HomePage::Entry> &HomePage::entries()
{
    static const QList<Entry> list = {
        {QStringLiteral("Materials"), QStringLiteral("layers")},
        {QStringLiteral("Purchase"), QStringLiteral("shopping_cart")},
        {QStringLiteral("Ingredients"), QStringLiteral("food_bank")},
        {QStringLiteral("Raw Material"), QStringLiteral("inventory")},
        {QStringLiteral("Usage"), QStringLiteral("assessment")},
        {QStringLiteral("Product"), QStringLiteral("shopping_bag")},
        {QStringLiteral("Daily Entry"), QStringLiteral("upload")},
        {QStringLiteral("Invoice"), QStringLiteral("receipt_long")},
        {QStringLiteral("Expenses"), QStringLiteral("money")},
        {QStringLiteral("Balance Sheet"), QStringLiteral("account_balance")},
        {QStringLiteral("Day Close"), QStringLiteral("event_available")},
        {QStringLiteral("Invoice Report"), QStringLiteral("article")},
        {QStringLiteral("Purchase Report"), QStringLiteral("report")},
        {QStringLiteral("Stock"), QStringLiteral("warehouse")},
        {QStringLiteral("Upload History"), QStringLiteral("history")},
        {QStringLiteral("Settings"), QStringLiteral("settings")},
        {QStringLiteral("Logout"), QStringLiteral("logout")},
    };
    return list;
}

int HomePage::indexOf(const QString &label)
{
    for (int i = 0; i < entries().size(); ++i)
        if (entries()[i].label == label)
            return i;
    return -1;
}

HomePage::HomePage(QWidget *parent)
    : QWidget(parent)
    , m_rail(new QScrollArea(this))
    , m_area(new QWidget(this))
    , m_areaLayout(new QVBoxLayout(m_area))
{
    setObjectName(QStringLiteral("homePage"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The rail's look is set before its entries exist, so that each entry is polished once.
    m_rail->setObjectName(QStringLiteral("rail"));
    m_rail->setStyleSheet(QStringLiteral(
        "QScrollArea#rail, QWidget#railContent { background: #E8EAF6; }"
        "QScrollArea#rail { border-right: 1px solid #C5CAE9; }"
        "QScrollArea#rail QScrollBar:vertical { width: 8px; background: transparent; }"
        "QScrollArea#rail QScrollBar::handle:vertical { background: #9FA8DA; border-radius: 4px; min-height: 30px; }"
        "QScrollArea#rail QScrollBar::add-line, QScrollArea#rail QScrollBar::sub-line { height: 0; }"
        "QWidget#railContent QToolButton { border: none; border-radius: 12px; color: #283593; font-size: 12px;"
        " padding: 4px; }"
        "QWidget#railContent QToolButton:hover { background: #D1D5F0; }"
        "QWidget#railContent QToolButton[selected=\"true\"] { background: #C5CAE9; font-weight: bold; }"
        "QWidget#railContent QToolButton:focus { border: 2px solid #3F51B5; }"));
    // The rail scrolls on its own when the window is too short for all its entries.
    auto *railContent = new QWidget(m_rail->viewport());
    railContent->setObjectName(QStringLiteral("railContent"));
    auto *railLayout = new QVBoxLayout(railContent);
    railLayout->setContentsMargins(6, 8, 6, 8);
    railLayout->setSpacing(2);
    static const bool railAccessible = [] {
        QAccessible::installFactory(railButtonAccessible);
        return true;
    }();
    Q_UNUSED(railAccessible);
    const QColor iconColor(0x30, 0x3F, 0x9F);
    for (int i = 0; i < entries().size(); ++i) {
        // Plain buttons, not check boxes: their one action opens the entry.
        auto *button = new RailButton(railContent);
        button->opensScreen = i != kLogoutIndex;
        button->setText(entries()[i].label);
        button->setAccessibleName(entries()[i].label);
        button->setIcon(IconFont::icon(entries()[i].icon, iconColor, 24));
        button->setIconSize(QSize(24, 24));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setFixedSize(108, 60);
        button->setCursor(Qt::PointingHandCursor);
        button->installEventFilter(this);
        connect(button, &QToolButton::clicked, this, [this, i] { choose(i); });
        m_buttons.append(button);
        railLayout->addWidget(button, 0, Qt::AlignHCenter);
    }
    m_buttons[kInvoiceIndex]->setToolTip(QStringLiteral("Invoice (new invoice: F2 or Ctrl+N)"));
    // The count of items at or below their reorder level, a red badge in the entry's corner; the
    // entry's name says it as well, so it is heard and not only seen.
    for (const char *label : {"Stock", "Materials"}) {
        const int index = indexOf(QString::fromLatin1(label));
        auto *badge = new QLabel(m_buttons[index]);
        badge->setObjectName(QStringLiteral("reorderBadge"));
        badge->setTextFormat(Qt::PlainText);
        badge->setAlignment(Qt::AlignCenter);
        badge->setMinimumSize(20, 20);
        badge->setStyleSheet(QStringLiteral("QLabel#reorderBadge { background: #C62828; color: white; font-size: 11px;"
                                            " font-weight: bold; border-radius: 10px; padding: 0 5px; }"));
        badge->move(70, 2);
        badge->hide();
        m_badges.append({index, badge});
    }
    railLayout->addStretch(1);

    m_rail->setAccessibleName(QStringLiteral("Navigation"));
    // The entries take the focus, not the scrolling frame around them.
    m_rail->setFocusPolicy(Qt::NoFocus);
    m_rail->setWidget(railContent);
    m_rail->setWidgetResizable(true);
    m_rail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rail->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_rail->setFrameShape(QFrame::NoFrame);
    m_rail->setFixedWidth(136);
    layout->addWidget(m_rail);

    m_area->setObjectName(QStringLiteral("workingArea"));
    m_areaLayout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(m_area, 1);

    _selectPage(0, createScreen(0));

    // A new invoice from anywhere in the main window (not while the entry screen covers it).
    for (const QKeySequence &key : {QKeySequence(Qt::Key_F2), QKeySequence(Qt::CTRL | Qt::Key_N)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &HomePage::openNewInvoice);

    // The user-name test at open; the window may draw once before it replaces itself.
    // A store that cannot be read leaves the window as it is.
    if (SettingsStore::readable() && !SettingsStore::value(QStringLiteral("username"))) {
        _redirectTo(new LoginPage);
        return;
    }
    s_listening = this;
    DBHelper::setChangeListener([this] { scheduleReorderCheck(); });
    scheduleReorderCheck();
}

HomePage::~HomePage()
{
    if (s_listening == this) {
        DBHelper::setChangeListener({});
        s_listening = nullptr;
    }
}

QLabel *HomePage::badge(int index) const
{
    for (const auto &[i, label] : m_badges)
        if (i == index)
            return label;
    return nullptr;
}

void HomePage::scheduleReorderCheck()
{
    if (m_checkPending)
        return;
    m_checkPending = true;
    QTimer::singleShot(0, this, &HomePage::checkReorder);
}

void HomePage::checkReorder()
{
    m_checkPending = false;
    ReorderStore::Low now;
    try {
        now = ReorderStore::low(DBHelper::database());
    } catch (const DbError &) {
        return; // the screens say what is wrong with the database
    }
    const bool first = !m_lowKnown;
    const ReorderStore::Low before = std::exchange(m_low, now);
    m_lowKnown = true;
    for (const auto &[index, label] : m_badges) {
        const qint64 count =
            entries()[index].label == QLatin1String("Stock") ? m_low.products.size() : m_low.materials.size();
        label->setText(QString::number(count));
        label->adjustSize();
        label->setVisible(count > 0);
        const QString name = reorder::badgeName(entries()[index].label, count);
        m_buttons[index]->setAccessibleName(name);
        m_buttons[index]->setToolTip(count > 0 ? name : QString());
    }
    if (m_low.products.isEmpty() && m_low.materials.isEmpty())
        return;
    const QString text = reorder::noticeText(m_low.products.size(), m_low.materials.size());
    if (first) {
        // Once on the first sign-in of the day.
        const QString today = Clock::now().date().toString(Qt::ISODate);
        const QString key = QStringLiteral("reorder/noticeDay");
        if (SettingsStore::value(key).value_or(QString()) == today)
            return;
        SettingsStore::setValue(key, today);
        notify(this, text);
        return;
    }
    // A write that took an item below its level (one not below before) says so once.
    const auto crossed = [](const QList<qint64> &was, const QList<qint64> &is) {
        for (qint64 id : is)
            if (!was.contains(id))
                return true;
        return false;
    };
    if (crossed(before.products, m_low.products) || crossed(before.materials, m_low.materials))
        notify(this, text);
}

QAbstractButton *HomePage::railButton(int index) const
{
    return m_buttons.value(index);
}

void HomePage::setRailTabStop(int index)
{
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setFocusPolicy(i == index ? Qt::StrongFocus : Qt::ClickFocus);
}

bool HomePage::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QToolButton *>(watched);
    const int index = button ? int(m_buttons.indexOf(button)) : -1;
    if (index < 0)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        setRailTabStop(index);
        m_rail->ensureWidgetVisible(button);
    } else if (event->type() == QEvent::KeyPress) {
        // Arrows move along the rail, Home/End to its ends; Enter opens the entry as Space does.
        const auto *key = static_cast<QKeyEvent *>(event);
        int next = -1;
        switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Right: next = qMin(index + 1, int(m_buttons.size()) - 1); break;
        case Qt::Key_Up:
        case Qt::Key_Left: next = qMax(index - 1, 0); break;
        case Qt::Key_Home: next = 0; break;
        case Qt::Key_End: next = int(m_buttons.size()) - 1; break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
                button->click();
                return true;
            }
            break;
        default: break;
        }
        if (next >= 0) {
            m_buttons[next]->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HomePage::openNewInvoice()
{
    if (Navigator *nav = Navigator::of(this))
        nav->stack(new InvoiceEntryPage);
}

QWidget *HomePage::createScreen(int index)
{
    // Built inside the working area from the start: moving a finished screen under a new parent
    // would make the style sheets polish all of it again.
    QWidget *const area = m_area;
    switch (index) {
    case 0: return new MaterialsPage(area);
    case 1: return new PurchasePage(area);
    case 2: return new IngredientsPage(area);
    case 3: return new RawMaterialPage(area);
    case 4: return new UsageReportPage(area);
    case 5: return new ProductPage(area);
    case 6: return new DailyProductUpload(area);
    case 7: return new InvoicePage(area);
    case 8: return new ExpensesPage(area);
    case 9: return new BalanceSheetPage(area);
    case 10: return new DayClosePage(area);
    case 11: return new InvoiceReportPage(area);
    case 12: return new PurchaseReportPage(area);
    case 13: return new StockPage(area);
    case 14: return new DailyProductUploadHistoryPage(area);
    case 15: return new SettingsPage(area);
    default: return nullptr;
    }
}

void HomePage::choose(int index)
{
    if (index == kLogoutIndex) {
        logout();
        return;
    }
    if (index == m_selected) // the screen shown keeps its data and anything typed into it
        return;
    _selectPage(index, createScreen(index));
}

void HomePage::_selectPage(int index, QWidget *screen)
{
    if (m_current) {
        m_areaLayout->removeWidget(m_current);
        m_current->hide();
        m_current->deleteLater();
    }
    m_selected = index;
    m_current = screen;
    m_areaLayout->addWidget(screen);
    screen->show();
    SearchShortcut::describe(screen);
    for (int i = 0; i < m_buttons.size(); ++i) {
        QToolButton *b = m_buttons[i];
        if (b->property("selected").toBool() != (i == index)) {
            b->setProperty("selected", i == index);
            b->style()->unpolish(b);
            b->style()->polish(b);
            // A screen reader hears which entry is open now.
            QAccessible::State changed;
            changed.selected = true;
            QAccessibleStateChangeEvent event(b, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
    if (!m_rail->isAncestorOf(focusWidget()))
        setRailTabStop(index);
}

void HomePage::_redirectTo(QWidget *screen)
{
    // After the frame being drawn, never in the middle of building one.
    QTimer::singleShot(0, this, [this, screen] {
        if (Navigator *nav = Navigator::of(this))
            nav->replace(this, screen);
        else
            delete screen;
    });
}

void HomePage::logout()
{
    // The main window stays while the name is still stored, and says why.
    if (const SettingsStore::Written removed = SettingsStore::remove(QStringLiteral("username")); !removed) {
        notify(this, QStringLiteral("Failed: ") + removed.error);
        return;
    }
    _redirectTo(new LoginPage);
}
