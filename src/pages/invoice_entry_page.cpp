#include "invoice_entry_page.h"

#include "core/clock.h"
#include "core/dates.h"
#include "database/background.h"
#include "database/db_helper.h"
#include "database/invoice_store.h"
#include "database/server_events.h"
#include "database/server_watch.h"
#include "platform/counter_name.h"
#include "platform/dialogs.h"
#include "printing/receipt.h"
#include "printing/receipt_printer.h"
#include "widgets/field_limits.h"
#include "widgets/floating_list.h"
#include "widgets/icon_font.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"
#include "widgets/soft_shadow.h"
#include "widgets/title_bar.h"
#include "widgets/wrapping_label.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSqlError>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kOptionsOffsetY = 60;
constexpr int kCardMaxWidth = 720;
constexpr int kMaxVisibleRows = 10;
} // namespace

InvoiceEntryPage::InvoiceEntryPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("invoiceEntryPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new TitleBar(QStringLiteral("Invoice"), this, true, this));

    // The card is centred and at most 720 px wide; the stretches share what is left.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 20, 16, 20);
    row->addStretch(1);
    row->addWidget(buildCard(), 1000);
    row->addStretch(1);
    layout->addLayout(row, 1);

    m_optionsHost = new FloatingList(this);
    m_options = m_optionsHost->view();
    m_options->setObjectName(QStringLiteral("suggestions"));
    m_options->setAccessibleName(QStringLiteral("Suggestions"));
    m_optionsHost->hide();
    connect(m_optionsHost, &FloatingList::clicked, this, &InvoiceEntryPage::_selectOption);

    m_product->installEventFilter(this);
    m_qty->installEventFilter(this);
    connect(m_product, &QLineEdit::textEdited, this, &InvoiceEntryPage::_updateOptions);
    connect(m_product, &QLineEdit::returnPressed, this, [this] {
        if (!m_matches.isEmpty() && m_highlight >= 0)
            _selectOption(m_matches[m_highlight]);
        else
            m_qty->setFocus();
    });
    connect(m_qty, &QLineEdit::returnPressed, this, &InvoiceEntryPage::_addItem);
    connect(m_add, &QPushButton::clicked, this, &InvoiceEntryPage::_addItem);
    connect(m_submitButton, &QPushButton::clicked, this, &InvoiceEntryPage::_submit);

    setFocusProxy(m_product);
    installCounterKeys();
    m_reads = new Background(this);
    // Another counter's sale or a product changed elsewhere: the catalogue (and an open list) follow.
    m_live = new ChangeWatch({QStringLiteral("products")}, [this] { readLive(); }, this);
    connect(ServerState::instance(), &ServerState::back, this, &InvoiceEntryPage::_askAfterLoss);
    _loadProducts();
    _loadUser();
}

InvoiceEntryPage::~InvoiceEntryPage() = default;

QWidget *InvoiceEntryPage::buildCard()
{
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("billCard"));
    card->setMaximumWidth(kCardMaxWidth);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    card->setStyleSheet(
        QStringLiteral("QFrame#billCard { background: white; border: 1px solid #DADCE8; border-radius: 10px; }"
                       "QLabel#billTotal { font-size: 20px; font-weight: bold; color: #1A237E; }"
                       "QLabel#noItems { color: #9E9E9E; font-size: 15px; }"
                       "QFrame#billLine { background: #FAFAFD; border: 1px solid #E8EAF2; border-radius: 8px; }"
                       "QFrame#billLine QLabel { background: transparent; border: none; }"
                       "QLabel#lineTitle { font-size: 15px; font-weight: bold; color: #212121; }"
                       "QLabel#lineDetail { font-size: 13px; color: #616161; }"
                       "QLabel#lineAmount { font-size: 15px; font-weight: bold; color: #1A237E; }"
                       "QToolButton#lineRemove { border: none; border-radius: 16px; }"
                       "QToolButton#lineRemove:hover, QToolButton#lineRemove:focus { background: #FDECEA; }"
                       "QFrame#billDivider { background: #DADCE8; border: none; }"
                       "QFrame#savedBanner { background: #FFF4E5; border: 1px solid #FFB74D; border-radius: 8px; }"
                       "QLabel#savedNotice { color: #663C00; font-size: 14px; background: transparent; border: none; }"));
    m_card = card;

    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(14);

    auto *productField = new LabeledField(QStringLiteral("Product"), card);
    m_product = productField->edit();
    m_product->setMinimumHeight(52);
    m_product->setPlaceholderText(QStringLiteral("Type part of a product name"));
    layout->addWidget(productField);

    auto *qtyRow = new QHBoxLayout;
    qtyRow->setSpacing(12);
    auto *qtyField = new LabeledField(QStringLiteral("Qty"), card);
    m_qty = qtyField->edit();
    m_qty->setMinimumHeight(44);
    // A numeric hint only: any characters are accepted, and only a whole number adds a line.
    m_qty->setInputMethodHints(Qt::ImhDigitsOnly);
    FieldLimits::apply(m_product, FieldLimits::kName);
    FieldLimits::apply(m_qty, FieldLimits::kNumber);
    qtyRow->addWidget(qtyField, 1);
    m_add = new QPushButton(QStringLiteral("Add"), card);
    m_add->setProperty("raised", true);
    m_add->setIcon(IconFont::icon(QStringLiteral("add"), Qt::white, 20));
    m_add->setIconSize(QSize(20, 20));
    m_add->setMinimumSize(110, 44);
    m_add->setCursor(Qt::PointingHandCursor);
    // Enter on a focused button presses it, as Space does: the counter is run from the keyboard.
    m_add->setAutoDefault(true);
    qtyRow->addWidget(m_add, 0, Qt::AlignBottom);
    layout->addLayout(qtyRow);

    // Shown only while the bill on the screen is a saved invoice whose print failed.
    m_savedBanner = new QFrame(card);
    m_savedBanner->setObjectName(QStringLiteral("savedBanner"));
    auto *bannerRow = new QHBoxLayout(m_savedBanner);
    bannerRow->setContentsMargins(14, 8, 8, 8);
    bannerRow->setSpacing(10);
    m_savedText = new QLabel(m_savedBanner);
    m_savedText->setObjectName(QStringLiteral("savedNotice"));
    m_savedText->setTextFormat(Qt::PlainText);
    m_savedText->setWordWrap(true);
    bannerRow->addWidget(m_savedText, 1);
    m_newBill = new QPushButton(QStringLiteral("New Bill"), m_savedBanner);
    m_newBill->setAccessibleName(QStringLiteral("New Bill"));
    m_newBill->setCursor(Qt::PointingHandCursor);
    m_newBill->setAutoDefault(true);
    bannerRow->addWidget(m_newBill, 0, Qt::AlignVCenter);
    m_savedBanner->hide();
    layout->addWidget(m_savedBanner);
    connect(m_newBill, &QPushButton::clicked, this, [this] {
        if (m_savedUnprinted && !m_saving)
            startNextBill();
    });

    m_linesStack = new QStackedWidget(card);
    m_empty = new QLabel(QStringLiteral("No items added"), m_linesStack);
    m_empty->setObjectName(QStringLiteral("noItems"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_linesStack->addWidget(m_empty);
    auto *scroll = new QScrollArea(m_linesStack);
    scroll->setFocusPolicy(Qt::NoFocus); // its fields take the focus and scroll it into view
    scroll->setObjectName(QStringLiteral("billLines"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *linesHost = new QWidget;
    linesHost->setObjectName(QStringLiteral("billLinesHost"));
    linesHost->setStyleSheet(QStringLiteral("QWidget#billLinesHost { background: white; }"));
    m_linesLayout = new QVBoxLayout(linesHost);
    m_linesLayout->setContentsMargins(0, 4, 4, 4);
    m_linesLayout->setSpacing(8);
    m_linesLayout->addStretch(1);
    scroll->setWidget(linesHost);
    m_linesStack->addWidget(scroll);
    layout->addWidget(m_linesStack, 1);

    auto *divider = new QFrame(card);
    divider->setObjectName(QStringLiteral("billDivider"));
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    auto *totalRow = new QHBoxLayout;
    // However many digits the total has, it wraps within its share of the row (which then grows)
    // and never runs under the button.
    m_total = new WrappingLabel(QString(), card);
    m_total->setObjectName(QStringLiteral("billTotal"));
    m_total->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    totalRow->addWidget(m_total, 1);
    // "&&" shows a plain ampersand rather than making a shortcut of the P.
    m_submitButton = new QPushButton(QStringLiteral("Submit && Print"), card);
    m_submitButton->setAccessibleName(QStringLiteral("Submit & Print"));
    m_submitButton->setProperty("raised", true);
    m_submitButton->setIcon(IconFont::icon(QStringLiteral("print"), Qt::white, 20));
    m_submitButton->setIconSize(QSize(20, 20));
    m_submitButton->setMinimumSize(170, 46);
    m_submitButton->setCursor(Qt::PointingHandCursor);
    m_submitButton->setAutoDefault(true);
    totalRow->addWidget(m_submitButton);
    layout->addLayout(totalRow);

    refreshTotal();
    return card;
}

void InvoiceEntryPage::_loadProducts()
{
    try {
        m_catalogue = bill::Catalogue(DBHelper::getProducts());
        // A change read on a worker before this one is older than it.
        m_reads->cancel();
    } catch (const DbError &) {
        // The catalogue stays as last loaded.
    }
}

void InvoiceEntryPage::readLive()
{
    // Read on a worker: the counter never waits for the server while the operator types.
    m_reads->start<Records>(
        [](BackgroundJob &job) { return DBHelper::selectOn(job.db(), QStringLiteral("SELECT * FROM products ORDER BY id DESC")); },
        [this](Records rows) { takeLive(std::move(rows)); },
        [](const QString &) {
            // The catalogue stays as last read; the save still judges the stock as stored.
        });
}

void InvoiceEntryPage::takeLive(Records rows)
{
    m_catalogue = bill::Catalogue(std::move(rows));
    // The typed text stays; an open list is matched again against the new catalogue, keeping its
    // highlight on the same name where that is still offered.
    if (!m_optionsShown || m_product->text().isEmpty())
        return;
    const QString highlighted = m_highlight >= 0 ? m_matches.value(m_highlight) : QString();
    const QStringList matches = m_catalogue.match(m_product->text());
    if (matches == m_matches)
        return;
    m_matches = matches;
    if (m_highlight >= 0) {
        const int same = int(m_matches.indexOf(highlighted));
        m_highlight = same >= 0 ? same : (m_matches.isEmpty() ? -1 : qMin(m_highlight, int(m_matches.size()) - 1));
    }
    _showOptions();
}

void InvoiceEntryPage::_loadUser()
{
    if (std::optional<Record> row = DBHelper::headingProfile())
        m_profile = std::move(row);
}

void InvoiceEntryPage::_updateOptions(const QString &text)
{
    if (text.isEmpty()) {
        m_matches.clear();
        m_highlight = -1;
        _hideOptions();
        return;
    }
    m_matches = m_catalogue.match(text);
    m_highlight = m_matches.isEmpty() ? -1 : 0;
    _showOptions();
}

void InvoiceEntryPage::_showOptions()
{
    m_optionsHost->setRows(m_matches, m_highlight, font());
    m_optionsShown = true;
    // A list without rows takes no space and shows nothing.
    if (m_matches.isEmpty()) {
        m_optionsHost->hide();
        return;
    }
    placeOptions();
    m_optionsHost->showHighlight();
    m_optionsHost->show();
    m_optionsHost->raise();
}

void InvoiceEntryPage::placeOptions()
{
    const QPoint anchor = m_product->mapTo(this, QPoint(0, 0)) + QPoint(0, kOptionsOffsetY);
    // The screen's width less 32 px, but held inside the card, lined up with the input: the card
    // is centred and at most 720 px wide, so the full width would hang out of it and run off the
    // window's edge.
    const int width = qMax(0, qMin(this->width() - 32, m_product->width()));
    const int rowHeight = m_optionsHost->rowHeight();
    const int rowsHeight = rowHeight * int(m_matches.size()) + 2 * m_options->frameWidth();
    // Fits its rows up to ten, then scrolls (following the highlight): a long list would cover
    // the bill and cost a full repaint on every keystroke. Never past the bottom of the screen.
    const int room =
        qMin(kMaxVisibleRows * rowHeight + 2 * m_options->frameWidth(), qMax(rowHeight, height() - anchor.y() - 16));
    m_optionsHost->placeList(QRect(anchor.x(), anchor.y(), width, qMin(rowsHeight, room)));
}

void InvoiceEntryPage::_hideOptions()
{
    m_optionsShown = false;
    m_optionsHost->hide();
}

void InvoiceEntryPage::_selectOption(const QString &name)
{
    m_product->setText(name);
    m_qty->setFocus();
    _hideOptions();
    m_highlight = -1;
}

bool InvoiceEntryPage::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_product || watched == m_qty)
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
        _handleKeyPress(static_cast<QKeyEvent *>(event));
    // Never consumed: the input receives the key as well.
    return QWidget::eventFilter(watched, event);
}

void InvoiceEntryPage::_handleKeyPress(QKeyEvent *event)
{
    if (m_matches.isEmpty())
        return;
    if (event->type() == QEvent::KeyPress) {
        const int count = int(m_matches.size());
        switch (event->key()) {
        case Qt::Key_Down: m_highlight = bill::moveHighlight(m_highlight, +1, count); break;
        case Qt::Key_Up: m_highlight = bill::moveHighlight(m_highlight, -1, count); break;
        case Qt::Key_Return: // the main Enter key; the keypad's Key_Enter is left to the input
            if (m_highlight >= 0)
                _selectOption(m_matches[m_highlight]);
            break;
        case Qt::Key_Escape:
            _hideOptions();
            m_highlight = -1;
            break;
        default: break;
        }
    }
    if (m_highlight >= 0)
        _showOptions();
}

std::optional<Record> InvoiceEntryPage::_findProductByName(const QString &name) const
{
    return m_catalogue.findByName(name);
}

void InvoiceEntryPage::_addItem()
{
    if (m_saving || refuseWhileUnsure())
        return;
    if (m_savedUnprinted) {
        // The saved lines are sold: they are never part of another bill. Check the new line
        // against the stock as it is after that sale; only a line that goes on starts the next
        // bill, so a mistyped name leaves the saved invoice on the screen.
        _loadProducts();
    }
    const bill::AddOutcome outcome = bill::checkLine(m_catalogue, m_product->text(), m_qty->text(), m_bill.total());
    if (std::holds_alternative<bill::Ignored>(outcome))
        return;
    if (const auto *refused = std::get_if<bill::Refused>(&outcome)) {
        _toast(refused->message);
        return;
    }
    if (m_savedUnprinted)
        startNextBill();
    const bill::Line &line = std::get<bill::Line>(outcome);
    m_bill.add(line);
    appendLineWidget(line);
    refreshTotal();
    m_product->clear();
    m_qty->clear();
    m_matches.clear();
    m_highlight = -1;
    _hideOptions();
    m_product->setFocus();
}

void InvoiceEntryPage::appendLineWidget(const bill::Line &line)
{
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("billLine"));
    frame->setAccessibleName(line.productName);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(14, 8, 6, 8);
    row->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A long name or amount wraps inside the line instead of pushing its remove button away.
    auto *title = new WrappingLabel(line.productName, frame);
    title->setObjectName(QStringLiteral("lineTitle"));
    auto *detail = new WrappingLabel(bill::lineDetailText(line), frame);
    detail->setObjectName(QStringLiteral("lineDetail"));
    texts->addWidget(title);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    auto *amount = new WrappingLabel(bill::lineAmountText(line), frame);
    amount->setObjectName(QStringLiteral("lineAmount"));
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(amount);
    auto *remove = new QToolButton(frame);
    remove->setObjectName(QStringLiteral("lineRemove"));
    remove->setIcon(IconFont::icon(QStringLiteral("close"), QColor(0xD3, 0x2F, 0x2F), 20));
    remove->setIconSize(QSize(20, 20));
    remove->setFixedSize(32, 32);
    remove->setToolTip(QStringLiteral("Remove"));
    remove->setAccessibleName(QStringLiteral("Remove ") + line.productName);
    remove->setCursor(Qt::PointingHandCursor);
    row->addWidget(remove);
    connect(remove, &QToolButton::clicked, this, [this, frame] {
        const int index = int(m_lineWidgets.indexOf(frame));
        if (index >= 0)
            _removeItem(index);
    });

    m_linesLayout->insertWidget(m_linesLayout->count() - 1, frame);
    m_lineWidgets.append(frame);
    m_linesStack->setCurrentIndex(1);
    // Keep the newest line in view.
    if (auto *scroll = qobject_cast<QScrollArea *>(m_linesStack->widget(1))) {
        QPointer<QScrollArea> guard(scroll);
        QMetaObject::invokeMethod(
            scroll,
            [guard, frame] {
                if (guard)
                    guard->ensureWidgetVisible(frame, 0, 0);
            },
            Qt::QueuedConnection);
    }
}

void InvoiceEntryPage::_removeItem(int index)
{
    // A saved line is sold: it cannot be taken off its invoice.
    if (index < 0 || index >= m_bill.size() || m_savedUnprinted || m_saving || refuseWhileUnsure())
        return;
    m_bill.remove(index);
    QWidget *frame = m_lineWidgets.takeAt(index);
    m_linesLayout->removeWidget(frame);
    frame->hide();
    frame->deleteLater();
    refreshTotal();
    m_product->setFocus();
}

void InvoiceEntryPage::clearBill()
{
    m_bill.clear();
    for (QWidget *frame : std::as_const(m_lineWidgets)) {
        m_linesLayout->removeWidget(frame);
        frame->hide();
        frame->deleteLater();
    }
    m_lineWidgets.clear();
    m_savedUnprinted.reset();
    m_key.forget();
    m_savedBanner->hide();
    refreshTotal();
}

void InvoiceEntryPage::holdSavedUnprinted(const QString &invoiceNo, const QString &dateText)
{
    m_savedUnprinted = qMakePair(invoiceNo, dateText);
    m_savedText->setText(QStringLiteral("Invoice ") + invoiceNo
                         + QStringLiteral(" is saved but not printed. \"Submit & Print\" prints it again; "
                                          "adding a line starts the next bill."));
    m_savedBanner->setAccessibleName(m_savedText->text());
    m_savedBanner->show();
    // Its lines are sold now: nothing on them can be removed any more.
    for (QWidget *frame : std::as_const(m_lineWidgets)) {
        if (auto *remove = frame->findChild<QToolButton *>(QStringLiteral("lineRemove")))
            remove->hide();
    }
}

void InvoiceEntryPage::startNextBill()
{
    const QString invoiceNo = m_savedUnprinted ? m_savedUnprinted->first : QString();
    clearBill();
    _loadProducts();
    _toast(QStringLiteral("Invoice ") + invoiceNo
           + QStringLiteral(" stays saved without a print; \"Print Again\" in the invoice report prints it"));
    m_product->setFocus();
}

void InvoiceEntryPage::refreshTotal()
{
    m_total->setText(bill::totalText(m_bill.total()));
    m_linesStack->setCurrentIndex(m_bill.isEmpty() ? 0 : 1);
}

void InvoiceEntryPage::_toast(const QString &text)
{
    // Only while the screen is still open.
    Navigator *nav = Navigator::of(this);
    if (nav && nav->holds(this))
        notify(this, text);
}

QString InvoiceEntryPage::savedAfterLossText(const QString &invoiceNo)
{
    return QStringLiteral("The server is back: the bill was saved as invoice ") + invoiceNo
           + QStringLiteral(" before the connection broke.");
}

QString InvoiceEntryPage::notSavedAfterLossText()
{
    return QStringLiteral("The server is back: the bill was not saved. It is still here; save it again.");
}

QString InvoiceEntryPage::savedBeforeText(const QString &invoiceNo)
{
    return QStringLiteral("This bill was already saved as invoice ") + invoiceNo
           + QStringLiteral("; it is not saved again.");
}

bool InvoiceEntryPage::refuseWhileUnsure()
{
    if (!m_key.unsure())
        return false;
    _toast(DbError::unreachableText);
    return true;
}

void InvoiceEntryPage::_askAfterLoss()
{
    if (!m_key.unsure() || m_saving || m_savedUnprinted)
        return;
    std::optional<InvoiceStore::Saved> found;
    try {
        found = InvoiceStore::findByKey(DBHelper::database(), m_key.current());
    } catch (const DbError &) {
        return; // still unknown: the next save asks by the same key first
    }
    m_key.setUnsure(false);
    if (!found) {
        _toast(notSavedAfterLossText());
        return;
    }
    _toast(savedAfterLossText(found->invoiceNo));
    m_saving = true;
    m_submitButton->setEnabled(false);
    printSaved(found->invoiceNo, found->dateText);
}

void InvoiceEntryPage::_submit()
{
    // A second press, or Enter on the focused button, while a save or its print is under way.
    if (m_saving)
        return;
    if (m_bill.isEmpty()) {
        _toast(QStringLiteral("Add at least one item"));
        return;
    }
    // Refused at once while the server is away: the bill stays as it is for when it is back.
    if (!m_savedUnprinted && DBHelper::serverAway()) {
        _toast(DbError::unreachableText);
        return;
    }
    try {
        DBHelper::database();
    } catch (const DbError &) {
        return; // not reported on the screen
    }

    m_saving = true;
    m_submitButton->setEnabled(false);
    QPointer<InvoiceEntryPage> self(this);
    const auto finish = [self] {
        if (!self)
            return;
        self->m_saving = false;
        self->m_submitButton->setEnabled(true);
    };

    QString invoiceNo;
    QString dateText;
    if (m_savedUnprinted) {
        // Already saved and its stock deducted: only the print is retried.
        invoiceNo = m_savedUnprinted->first;
        dateText = m_savedUnprinted->second;
    } else {
        // Two readings of the clock, one right after the other.
        invoiceNo = QStringLiteral("INV-") + QString::number(Clock::msecsSinceEpoch());
        dateText = dates::formatInvoiceMoment(Clock::now());
        try {
            // The stored number, moved on if another save took this millisecond. Under the
            // bill's key: a try after a lost answer finds the bill stored then, not a second one.
            const InvoiceStore::Saved saved =
                InvoiceStore::save(m_bill, invoiceNo, dateText, CounterName::current(), m_key.key());
            invoiceNo = saved.invoiceNo;
            m_key.setUnsure(false);
            if (saved.earlier)
                dateText = saved.dateText;
            _toast(saved.earlier ? savedBeforeText(invoiceNo) : QStringLiteral("Invoice saved"));
        } catch (const DbError &error) {
            finish();
            if (error.connectionLost() || DBHelper::serverAway()) {
                // The bill may or may not have reached the server: it stays as it was sent, and
                // the server is asked by its key once it is back.
                m_key.setUnsure(true);
                _toast(DbError::unreachableText);
                return;
            }
            _toast(QStringLiteral("Failed: ") + error.text());
            return;
        } catch (const std::exception &error) {
            // A refusal reads "Exception: ..."; a database error carries the database's own text.
            // Either way the transaction was rolled back and the bill stays for correction.
            _toast(QStringLiteral("Failed: ") + QString::fromUtf8(error.what()));
            finish();
            return;
        }
    }
    printSaved(invoiceNo, dateText);
}

void InvoiceEntryPage::printSaved(const QString &invoiceNo, const QString &dateText)
{
    QPointer<InvoiceEntryPage> self(this);
    const auto finish = [self] {
        if (!self)
            return;
        self->m_saving = false;
        self->m_submitButton->setEnabled(true);
    };
    try {
        _printInvoice(invoiceNo, dateText);
    } catch (const std::exception &error) {
        // The invoice stays saved; the lines stay for the operator to see what was sold, marked
        // as that invoice so that they are never saved again.
        if (!self)
            return;
        holdSavedUnprinted(invoiceNo, dateText);
        _toast(QStringLiteral("Failed: ") + QString::fromUtf8(error.what()));
        finish();
        return;
    }
    if (!self)
        return;
    clearBill();
    _loadProducts();
    finish();
}

void InvoiceEntryPage::_printInvoice(const QString &invoiceNo, const QString &dateText)
{
    Receipt::Data data;
    data.businessName = Receipt::businessNameFor(m_profile);
    data.location = Receipt::locationFor(m_profile);
    data.invoiceNo = invoiceNo;
    data.dateText = dateText;
    data.total = m_bill.total();
    for (const bill::Line &line : m_bill.lines())
        data.lines.append(Receipt::Line{line.productName, line.qty, line.amount});
    // Printed or cancelled by the operator, the save goes on the same way; a failure throws.
    ReceiptPrinter::print(this, data);
}

void InvoiceEntryPage::closeEvent(QCloseEvent *event)
{
    // While a save or its print dialog is under way the screen stays until that has finished.
    if (m_saving) {
        event->ignore();
        return;
    }
    // An empty bill, or one already saved (its print failed), loses nothing by closing.
    if (m_bill.isEmpty() || m_savedUnprinted) {
        event->accept();
        return;
    }
    Dialogs::Request question;
    question.title = QStringLiteral("Discard bill");
    question.text = QStringLiteral("Discard this bill?");
    if (Dialogs::confirm(this, question)) {
        event->accept();
        return;
    }
    event->ignore();
}

void InvoiceEntryPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_optionsShown && !m_matches.isEmpty())
        placeOptions();
}

void InvoiceEntryPage::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor(0xF3, 0xF4, 0xF9));
    if (m_card)
        paintSoftShadow(painter, QRectF(m_card->geometry()), 10, 8, QColor(26, 35, 126, 60), 2);
}

void InvoiceEntryPage::installCounterKeys()
{
    // Ctrl+Enter is "Submit & Print" from anywhere on the screen.
    for (const QKeySequence &key : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *submit = new QShortcut(key, this);
        submit->setContext(Qt::WidgetWithChildrenShortcut);
        connect(submit, &QShortcut::activated, this, [this] {
            if (m_submitButton->isEnabled())
                m_submitButton->click();
        });
    }
    // Escape closes the suggestion list first, then the screen (asking first when a bill is on it).
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_optionsShown) {
            _hideOptions();
            m_highlight = -1;
            return;
        }
        if (Navigator *nav = Navigator::of(this))
            nav->dismiss(this);
    });
    m_submitButton->setToolTip(QStringLiteral("Submit & Print (Ctrl+Enter)"));
    m_product->setProperty("searchField", true);
    m_product->setToolTip(QStringLiteral("Find a product: type, then arrows and Enter; Esc closes the list"));
    if (auto *title = findChild<TitleBar *>(); title && title->backButton())
        title->backButton()->setToolTip(QStringLiteral("Back (Esc)"));
}
