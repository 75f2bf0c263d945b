/*
 * Collects one purchase (supplier, contact and a list of material lines) and stores it in a single
 * call. Each line comes from a popup dialog built anew on every opening; the dialog offers names
 * from the cached materials list. The list is loaded once after construction and again after every
 * stored purchase. A submit is saved under the document key held in m_key; if the connection drops
 * mid-save, the key is marked unsure, and when ServerState reports the server back, the key is
 * asked whether the purchase was stored. The flag m_submitting blocks adding, line entry,
 * resubmitting and that question while a save runs.
 */
#include "purchase_page.h"

#include "core/clock.h"
#include "core/dates.h"
#include "core/numtext.h"
#include "database/db_helper.h"
#include "database/server_watch.h"
#include "widgets/card.h"
#include "widgets/field_limits.h"
#include "widgets/icon_font.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"
#include "widgets/record_table_model.h"
#include "widgets/suggestion_field.h"
#include "widgets/title_bar.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Input caps: supplier and material names take up to 120 characters; contact number and quantity
// take up to 32.
constexpr int kNameLength = 120;
constexpr int kNumberLength = 32;

// Builds the page's two main buttons with a white 20px icon. The "raised" property lets style
// sheets match them, and the 44px minimum height keeps them easy to hit.
QPushButton *raisedButton(const QString &icon, const QString &text)
{
    auto *button = new QPushButton(IconFont::icon(icon, Qt::white, 20), text);
    button->setProperty("raised", true);
    button->setIconSize(QSize(20, 20));
    button->setMinimumHeight(44);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

PurchasePage::PurchasePage(QWidget *parent)
    : QWidget(parent)
    , m_supplier(new LabeledField(QStringLiteral("Supplier Name")))
    , m_contact(new LabeledField(QStringLiteral("Contact No")))
    , m_addItem(raisedButton(QStringLiteral("add"), QStringLiteral("Add Item")))
    , m_submit(raisedButton(QStringLiteral("check"), QStringLiteral("Submit Purchase")))
    , m_table(new QTableView)
{
    setObjectName(QStringLiteral("purchasePage"));
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // Three columns read from the records that showLines builds: Material and Unit show their keys
    // as text. Qty is formatted through numtext::twoDecimals and right-aligned.
    m_model = new RecordTableModel(
        {RecordTableModel::field(QStringLiteral("Material"), QStringLiteral("material")),
         {QStringLiteral("Qty"),
          [](const Record &r) { return numtext::twoDecimals(r.value(QStringLiteral("qty")).toDouble()); }, right},
         RecordTableModel::field(QStringLiteral("Unit"), QStringLiteral("unit"))},
        this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new TitleBar(QStringLiteral("Purchase"), this, false, this));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(0);
    layout->addLayout(body, 1);

    auto *fields = new QHBoxLayout;
    fields->setSpacing(10);
    FieldLimits::apply(m_supplier->edit(), kNameLength);
    FieldLimits::apply(m_contact->edit(), kNumberLength);
    // Asks input methods such as on-screen keyboards for phone-style characters only.
    m_contact->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    fields->addWidget(m_supplier, 1);
    fields->addWidget(m_contact, 1);
    body->addLayout(fields);
    body->addSpacing(20);

    auto *actions = new QHBoxLayout;
    actions->addWidget(m_addItem);
    actions->addStretch(1);
    actions->addWidget(m_submit);
    body->addLayout(actions);
    body->addSpacing(20);

    QFrame *card = makeCard(QStringLiteral("purchaseCard"));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 12, 12, 12);
    cardLayout->addWidget(m_table);
    body->addWidget(card, 1);

    m_table->setObjectName(QStringLiteral("purchaseLines"));
    m_table->setAccessibleName(QStringLiteral("Purchase lines"));
    m_table->setModel(m_model);
    // The table only displays lines, so it cannot be selected, edited or focused.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setAlternatingRowColors(true);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(44);
    m_table->setStyleSheet(
        QStringLiteral("QTableView { background: white; alternate-background-color: #F5F6FB; font-size: 14px; }"
                       "QTableView::item { padding: 0 12px; border-bottom: 1px solid #ECEDF3; }"
                       "QHeaderView::section { background: #E8EAF6; color: #1A237E; font-weight: bold; font-size: 14px;"
                       " padding: 10px 12px; border: none; }"));
    QHeaderView *header = m_table->horizontalHeader();
    header->setHighlightSections(false);
    // Material stretches to fill the width, while Qty and Unit stay fixed at 160px each.
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setStretchLastSection(false);
    m_table->setColumnWidth(1, 160);
    m_table->setColumnWidth(2, 160);
    // Names keep some room: below it the table scrolls sideways.
    header->setMinimumSectionSize(120);

    connect(m_addItem, &QPushButton::clicked, this, &PurchasePage::_addItemDialog);
    connect(m_submit, &QPushButton::clicked, this, &PurchasePage::_submitPurchase);

    // Deferred to the event loop, so the database read runs after the constructor returns and any
    // failure notice has a live page to attach to.
    QTimer::singleShot(0, this, &PurchasePage::_loadMaterials);
    // Fires when the server is reachable again, so a purchase left unsure can be resolved.
    connect(ServerState::instance(), &ServerState::back, this, &PurchasePage::_askAfterLoss);
}

// On a database error the old list is kept and only a notice is shown. When a line dialog is open,
// its suggestions are replaced too, so a reload reaches a dialog already on screen.
void PurchasePage::_loadMaterials()
{
    try {
        m_materials = DBHelper::getMaterials();
    } catch (const DbError &e) {
        notify(this, QStringLiteral("Failed: ") + e.text());
        return;
    }
    if (m_material) {
        QStringList names;
        for (const Record &m : std::as_const(m_materials))
            names << textOf(m, QStringLiteral("material"));
        m_material->setItems(names);
    }
}

// Ignored while a purchase is being stored. Any open dialog is closed before a new one is built;
// its finished handler clears the pointers only while m_dialog still names it, so the new dialog's
// pointers survive.
void PurchasePage::_addItemDialog()
{
    if (m_submitting)
        return;
    if (m_dialog)
        m_dialog->close();

    // New inputs for every opening: an empty field, an empty quantity, no material chosen.
    auto *dialog = new QDialog(this);
    m_dialog = dialog;
    dialog->setObjectName(QStringLiteral("purchaseLineDialog"));
    // Deleting on close also removes the field and button children, which is why the finished
    // handler below nulls their pointers.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A popup: it takes all input while shown, and a click outside it cancels.
    dialog->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    dialog->setWindowTitle(QStringLiteral("Add Purchase Item"));
    dialog->setAccessibleName(QStringLiteral("Add Purchase Item"));
    dialog->setStyleSheet(QStringLiteral(
        "QDialog#purchaseLineDialog { background: white; border: 1px solid #B0B6DA; border-radius: 4px; }"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("Add Purchase Item"), dialog);
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold; color: #1A237E;"));
    layout->addWidget(title);
    layout->addSpacing(16);

    auto *content = new QWidget(dialog);
    content->setFixedWidth(360);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The material field has no label of its own; its hint and its accessible name say what it is.
    m_material = new SuggestionField(QString(), content);
    m_material->setEmptyOffersAll(false);
    m_material->edit()->setPlaceholderText(QStringLiteral("Material"));
    m_material->edit()->setAccessibleName(QStringLiteral("Material"));
    FieldLimits::apply(m_material->edit(), kNameLength);
    // Hides only an empty label that is the edit's buddy, leaving any other label inside the
    // suggestion field visible.
    for (QLabel *label : m_material->findChildren<QLabel *>()) {
        if (label->text().isEmpty() && label->buddy() == m_material->edit())
            label->hide();
    }
    QStringList names;
    for (const Record &m : std::as_const(m_materials))
        names << textOf(m, QStringLiteral("material"));
    m_material->setItems(names);
    column->addWidget(m_material);
    column->addSpacing(10);
    m_quantity = new LabeledField(QStringLiteral("Quantity"), content);
    FieldLimits::apply(m_quantity->edit(), kNumberLength);
    m_quantity->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(m_quantity);
    layout->addWidget(content);
    // Room below the fields for the suggestions to open into.
    layout->addSpacing(16);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_lineCancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    // With auto-default off, Enter in a field does not click Cancel or Add. Enter in the quantity
    // field is wired to _addLine separately below.
    m_lineCancel->setAutoDefault(false);
    m_lineCancel->setCursor(Qt::PointingHandCursor);
    m_lineCancel->setMinimumHeight(36);
    m_lineCancel->setStyleSheet(QStringLiteral("QPushButton { border: none; color: #3F51B5; font-weight: bold;"
                                               " padding: 8px 16px; border-radius: 6px; }"
                                               "QPushButton:hover, QPushButton:focus { background: #E8EAF6; }"));
    m_lineAdd = new QPushButton(QStringLiteral("Add"), dialog);
    m_lineAdd->setProperty("raised", true);
    m_lineAdd->setAutoDefault(false);
    m_lineAdd->setCursor(Qt::PointingHandCursor);
    m_lineAdd->setMinimumHeight(36);
    buttons->addWidget(m_lineCancel);
    buttons->addWidget(m_lineAdd);
    layout->addLayout(buttons);

    connect(m_lineCancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(m_lineAdd, &QPushButton::clicked, this, &PurchasePage::_addLine);
    connect(m_quantity->edit(), &QLineEdit::returnPressed, this, &PurchasePage::_addLine);
    // Runs on accept, reject or an outside click. A dialog already replaced by a newer one leaves
    // the pointers alone.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_dialog == dialog) {
            m_dialog = nullptr;
            m_material = nullptr;
            m_quantity = nullptr;
            m_lineAdd = m_lineCancel = nullptr;
        }
    });

    dialog->adjustSize();
    const QWidget *top = window();
    // A popup is a top-level window, so it is centred in global coordinates on the centre of the
    // page's window.
    dialog->move(top->mapToGlobal(top->rect().center()) - dialog->rect().center());
    dialog->show();
    m_material->edit()->setFocus();
}

// Each guard returns silently and leaves the dialog open. The guards cover no dialog, a save in
// progress, no material picked (index below 0), an index past a list that was reloaded shorter,
// and an empty quantity.
void PurchasePage::_addLine()
{
    if (!m_dialog || !m_material || m_submitting)
        return;
    const int picked = m_material->pickedIndex();
    if (picked < 0 || picked >= m_materials.size())
        return;
    const QString text = m_quantity->text();
    if (text.isEmpty())
        return;
    const Record &material = m_materials.at(picked);
    PurchaseStore::Line line;
    line.materialId = material.value(QStringLiteral("id")).toLongLong();
    line.material = textOf(material, QStringLiteral("material"));
    line.unit = textOf(material, QStringLiteral("unit"));
    // Text that parseNumber rejects is stored as quantity 0.
    line.qty = numtext::parseNumber(text).value_or(0.0);
    m_lines.append(line);
    showLines();
    // Accepting closes the dialog, and the finished handler then resets the dialog pointers.
    m_dialog->accept();
}

// Rebuilds every row from m_lines on each call, using the keys the model's columns read.
void PurchasePage::showLines()
{
    Records rows;
    rows.reserve(m_lines.size());
    for (const PurchaseStore::Line &line : std::as_const(m_lines))
        rows.append({{QStringLiteral("material"), line.material},
                     {QStringLiteral("qty"), line.qty},
                     {QStringLiteral("unit"), line.unit}});
    m_model->setRecords(std::move(rows));
}

// An empty supplier name or an empty line list makes the click do nothing, with no notice.
void PurchasePage::_submitPurchase()
{
    if (m_submitting)
        return;
    const QString supplier = m_supplier->text();
    if (supplier.isEmpty() || m_lines.isEmpty())
        return;

    // Refused at once while the server is away; everything typed stays for when it is back.
    if (DBHelper::serverAway()) {
        notify(this, DbError::unreachableText);
        return;
    }
    // Nothing can be added, submitted or lost while the purchase is being stored.
    m_submitting = true;
    m_submit->setEnabled(false);
    m_addItem->setEnabled(false);
    // failure holds the message to show. before marks a key that was already stored by an earlier
    // try, which is treated as a success below.
    std::optional<QString> failure;
    bool before = false;
    try {
        // Under the purchase's own key, kept through every try until it is stored.
        PurchaseStore::save(supplier, m_contact->text(), dates::formatDay(Clock::now().date()), m_lines, m_key.key());
        // The store is confirmed, so no question about this key is needed once the server returns.
        m_key.setUnsure(false);
    } catch (const DocumentKey::AlreadySaved &) {
        before = true;
    } catch (const DbError &e) {
        // The purchase may or may not have reached a server that went away: it is asked by its
        // key once the server is back, and stays here meanwhile.
        const bool lost = e.connectionLost() || DBHelper::serverAway();
        if (lost)
            m_key.setUnsure(true);
        // A lost connection shows the unreachable notice instead of the raw error text.
        failure = lost ? DbError::unreachableText : QStringLiteral("Failed: ") + e.text();
    } catch (const PurchaseStore::Refused &e) {
        failure = QStringLiteral("Failed: ") + e.text();
    }
    // Every exception the save throws here is caught above, so the buttons come back on each of
    // these paths.
    m_submitting = false;
    m_submit->setEnabled(true);
    m_addItem->setEnabled(true);

    if (failure) {
        // Supplier, contact and lines stay for another try; nothing of this purchase was stored.
        notify(this, *failure);
        return;
    }
    // Runs both for a fresh save and for one found already stored under the key.
    clearPurchase();
    notify(this, before ? DocumentKey::savedBeforeText(QStringLiteral("purchase"))
                        : QStringLiteral("Purchase saved successfully!"));
}

// Forgetting the key gives the next purchase its own key. Reloading materials refreshes the cached
// list.
void PurchasePage::clearPurchase()
{
    m_lines.clear();
    showLines();
    m_supplier->setText(QString());
    m_contact->setText(QString());
    m_key.forget();
    _loadMaterials();
}

// Skipped while a save runs, since that save settles the key itself. When askAfterLoss has no
// answer, nothing is shown. If the purchase was stored, the page clears; otherwise supplier,
// contact and lines stay for another submit. A notice reports either outcome.
void PurchasePage::_askAfterLoss()
{
    if (m_submitting)
        return;
    const std::optional<bool> saved = m_key.askAfterLoss();
    if (!saved)
        return;
    if (*saved)
        clearPurchase();
    notify(this, DocumentKey::afterLossText(QStringLiteral("purchase"), *saved));
}
