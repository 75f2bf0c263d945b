/*
 * Runs the materials screen: a searchable table of every material, live updates when the materials
 * table changes elsewhere, add/edit and delete dialogs, and the way into the low-stock list. m_all
 * holds the last full reading, and m_shown holds positions into m_all of the rows that pass the
 * search. MaterialTableModel gets copies of exactly those rows. Every full change of m_shown is
 * followed by installActionButtons, so each row's Edit and Delete buttons match its material.
 * _load reads on the window thread and shows everything again. ChangeWatch triggers readLive,
 * whose worker result takeLive merges in place, keeping the search, scroll position and focus.
 * Saves and deletes write synchronously and then call _load.
 */
#include "materials_page.h"

#include "core/material_search.h"
#include "core/numtext.h"
#include "core/reorder.h"
#include "database/background.h"
#include "database/db_helper.h"
#include "database/server_events.h"
#include "low_stock_dialog.h"
#include "widgets/accessible_table.h"
#include "widgets/card.h"
#include "widgets/field_limits.h"
#include "widgets/icon_font.h"
#include "widgets/labeled_field.h"
#include "widgets/leading_icon.h"
#include "widgets/live_rows.h"
#include "widgets/navigator.h"
#include "widgets/title_bar.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These are the field names of a material record as read from the materials table, and the keys
// _save writes back.
const QString kMaterial = QStringLiteral("material");
const QString kQty = QStringLiteral("qty");
const QString kUnit = QStringLiteral("unit");

// The table's red mark and the low-stock test both come from reorder::isLow over the row's qty and
// reorder_level.
bool isLowRow(const Record &row)
{
    return reorder::isLow(row.value(QStringLiteral("qty")), row.value(QStringLiteral("reorder_level")));
}
const QColor kEditColour(0x19, 0x76, 0xD2);
const QColor kDeleteColour(0xD3, 0x2F, 0x2F);

// These are the input length limits for the dialog and search fields.
constexpr int kNameLength = 120;
constexpr int kNumberLength = 32;
constexpr int kUnitLength = 40;

// A row with no id yields 0.
qint64 idOf(const Record &row)
{
    return row.value(QStringLiteral("id")).toLongLong();
}

// This makes a flat text button with `colour` as the text and `wash` as the hover and focus
// background. It is not an auto-default button, so Enter in a dialog goes to that dialog's default
// button.
QPushButton *textButton(const QString &text, const QString &colour, const QString &wash, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(36);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; font-weight: bold;"
                                         " padding: 8px 16px; border-radius: 6px; }"
                                         "QPushButton:hover, QPushButton:focus { background: %2; }")
                              .arg(colour, wash));
    return button;
}

// A popup in the middle of the window: it takes all input while shown, like a modal dialog, and
// a click anywhere outside it cancels.
QDialog *popupDialog(const QString &objectName, QWidget *owner)
{
    // The dialog frees itself when closed, so callers must drop any pointer to it in its finished
    // handler, as _openDialog does.
    auto *dialog = new QDialog(owner);
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    dialog->setStyleSheet(
        QStringLiteral("QDialog#%1 { background: white; border: 1px solid #B0B6DA; border-radius: 4px; }")
            .arg(objectName));
    return dialog;
}

QLabel *dialogTitle(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold; color: #1A237E;"));
    return title;
}

void showCentred(QDialog *dialog, const QWidget *over)
{
    // adjustSize runs first so rect() has the dialog's real size. For example, with the window
    // centre at global (800, 450) and a 420×300 dialog, rect().center() is (209, 149) and the
    // dialog moves to (591, 301).
    dialog->adjustSize();
    const QWidget *top = over->window();
    dialog->move(top->mapToGlobal(top->rect().center()) - dialog->rect().center());
    dialog->show();
}

} // namespace

// The shown materials as the table lists them.
class MaterialTableModel : public LiveRowsModel {
public:
    using LiveRowsModel::LiveRowsModel;

    // This is a full reset, so the rows' cell widgets have to be set again afterwards. showRows
    // does that straight away with installActionButtons.
    void setRows(Records rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    // A newer reading, taken in row by row: the view keeps its place and its rows' buttons.
    void merge(const Records &rows) { mergeRows(m_rows, rows, idOf); }

    // The list is flat: only the invisible root has rows or columns.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : MaterialsPage::ColumnCount;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // This guard stops a view that asks between a shrink and its reset from reading past
        // m_rows.
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const Record &row = m_rows.at(index.row());
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            switch (index.column()) {
            case MaterialsPage::IdColumn: return textOf(row, QStringLiteral("id"));
            case MaterialsPage::MaterialColumn: {
                // At or below the reorder level: a red mark with its words, not the colour alone.
                const QString name = textOf(row, kMaterial);
                // For a low row the cell reads, for example, "Flour  ! " followed by
                // reorder::markText().
                return isLowRow(row) ? name + QStringLiteral("  ! ") + reorder::markText() : name;
            }
            // The stored qty is converted with numtext::toReal and formatted by twoDecimals, so
            // unreadable text shows as whatever toReal makes of it.
            case MaterialsPage::QtyColumn: return numtext::twoDecimals(numtext::toReal(row.value(kQty)));
            case MaterialsPage::UnitColumn: return textOf(row, kUnit);
            // The Actions cell shows no text, because its buttons sit over it, but a screen reader
            // still hears "Edit, Delete".
            case MaterialsPage::ActionsColumn:
                return role == Qt::AccessibleTextRole ? QStringLiteral("Edit, Delete") : QVariant();
            default: return {};
            }
        }
        if (role == Qt::TextAlignmentRole)
            return int(alignment(index.column()));
        // A low row's name is both red and described by the mark text, so the warning does not
        // depend on colour.
        if (index.column() == MaterialsPage::MaterialColumn && isLowRow(row)) {
            if (role == Qt::ForegroundRole)
                return QColor(0xC6, 0x28, 0x28);
            if (role == Qt::AccessibleDescriptionRole)
                return reorder::markText();
        }
        // Negative stock is also shown in red, in the Qty column only.
        if (role == Qt::ForegroundRole && index.column() == MaterialsPage::QtyColumn
            && numtext::toReal(row.value(kQty)) < 0)
            return QColor(0xC6, 0x28, 0x28);
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal)
            return {};
        if (role == Qt::DisplayRole) {
            // The headings must stay in the order of the column numbers MaterialsPage defines.
            static const QStringList headings = {QStringLiteral("ID"), QStringLiteral("Material"),
                                                 QStringLiteral("Qty"), QStringLiteral("Unit"),
                                                 QStringLiteral("Actions")};
            return headings.value(section);
        }
        if (role == Qt::TextAlignmentRole)
            return int(alignment(section));
        return {};
    }

private:
    static Qt::Alignment alignment(int column)
    {
        switch (column) {
        case MaterialsPage::IdColumn:
        case MaterialsPage::QtyColumn: return Qt::AlignRight | Qt::AlignVCenter;
        case MaterialsPage::ActionsColumn: return Qt::AlignCenter;
        default: return Qt::AlignLeft | Qt::AlignVCenter;
        }
    }

    Records m_rows;
};

MaterialsPage::MaterialsPage(QWidget *parent)
    : QWidget(parent)
    , m_search(new QLineEdit)
    , m_add(new QPushButton(QStringLiteral("Add")))
    , m_lowStock(new QPushButton(QStringLiteral("Low Stock")))
    , m_cardStack(new QStackedWidget)
    , m_empty(new QLabel(QStringLiteral("No materials found")))
    , m_table(new QTableView)
    , m_model(new MaterialTableModel(this))
    , m_reads(new Background(this))
    , m_live(new ChangeWatch({QStringLiteral("materials")}, [this] { readLive(); }, this))
{
    setObjectName(QStringLiteral("materialsPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *title = new TitleBar(QStringLiteral("Materials"), this, false, this);
    // Refresh does a full _load, which also resets the search.
    m_refresh = title->addAction(QStringLiteral("refresh"), QStringLiteral("Refresh"));
    connect(m_refresh, &QToolButton::clicked, this, &MaterialsPage::_load);
    layout->addWidget(title);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(16);
    layout->addLayout(body, 1);

    // The search row.
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(12);
    const QString searchLabel = QStringLiteral("Search by name, unit, or qty");
    m_search->setPlaceholderText(searchLabel);
    m_search->setAccessibleName(searchLabel);
    FieldLimits::apply(m_search, kNameLength);
    enableClearButton(m_search);
    addLeadingIcon(m_search, QStringLiteral("search"), QColor(0x5C, 0x6B, 0xC0), 22);
    m_search->setMinimumHeight(46);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #B0B6DA; border-radius: 8px;"
                                           " padding: 0 10px 0 4px; background: white; font-size: 15px; }"
                                           "QLineEdit:focus { border: 2px solid #3F51B5; }"));
    searchRow->addWidget(m_search, 1);
    m_add->setProperty("raised", true);
    m_add->setIcon(IconFont::icon(QStringLiteral("add"), Qt::white, 20));
    m_add->setIconSize(QSize(20, 20));
    m_add->setMinimumHeight(46);
    m_add->setCursor(Qt::PointingHandCursor);
    searchRow->addWidget(m_add);
    // The shopping list: what is at or below its level, and what a month usually takes.
    m_lowStock->setIcon(IconFont::icon(QStringLiteral("shopping_cart"), QColor(0x3F, 0x51, 0xB5), 20));
    m_lowStock->setIconSize(QSize(20, 20));
    m_lowStock->setMinimumHeight(46);
    m_lowStock->setCursor(Qt::PointingHandCursor);
    m_lowStock->setAccessibleName(m_lowStock->text());
    m_lowStock->setToolTip(QStringLiteral("Materials at or below their reorder level"));
    m_lowStock->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #B0B6DA; border-radius: 6px; color: #3F51B5;"
                                             " background: white; font-weight: bold; padding: 0 14px; }"
                                             "QPushButton:hover, QPushButton:focus { background: #E8EAF6; }"));
    searchRow->addWidget(m_lowStock);
    body->addLayout(searchRow);

    // The card with the table, or the text when nothing is shown.
    QFrame *card = makeCard(QStringLiteral("materialsCard"));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 12, 12, 12);
    cardLayout->addWidget(m_cardStack);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: #757575; font-size: 16px;"));
    m_cardStack->addWidget(m_empty);
    m_cardStack->addWidget(m_table);
    body->addWidget(card, 1);

    m_table->setObjectName(QStringLiteral("materialTable"));
    m_table->setAccessibleName(QStringLiteral("Materials"));
    m_table->setModel(m_model);
    // Each row's buttons sit in its cell, where a screen reader finds them.
    AccessibleTable::install(m_table);
    // The table itself takes no focus and no selection. Only the row buttons are focus stops.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes from button to button in the "Actions" column rather than from cell to cell.
    m_table->setTabKeyNavigation(false);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setAlternatingRowColors(true);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(46);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->setStyleSheet(
        QStringLiteral("QTableView { background: white; alternate-background-color: #F5F6FB; font-size: 14px; }"
                       "QTableView::item { padding: 0 12px; border-bottom: 1px solid #ECEDF3; }"
                       "QHeaderView::section { background: #E8EAF6; color: #1A237E; font-weight: bold; font-size: 14px;"
                       " padding: 10px 12px; border: none; }"));
    QHeaderView *header = m_table->horizontalHeader();
    header->setHighlightSections(false);
    // Names keep some room: below it the table scrolls sideways rather than squeezing them away.
    header->setMinimumSectionSize(80);
    header->setSectionResizeMode(QHeaderView::Fixed);
    // The name column absorbs the width left over by the four fixed columns.
    header->setSectionResizeMode(MaterialColumn, QHeaderView::Stretch);
    header->setStretchLastSection(false);
    m_table->setColumnWidth(IdColumn, 80);
    m_table->setColumnWidth(QtyColumn, 140);
    m_table->setColumnWidth(UnitColumn, 140);
    m_table->setColumnWidth(ActionsColumn, 120);

    connect(m_search, &QLineEdit::textChanged, this, &MaterialsPage::_filter);
    connect(m_add, &QPushButton::clicked, this, [this] { _openDialog(); });
    // The low-stock button is passed as the opener, so it gets the keyboard back when the list
    // closes.
    connect(m_lowStock, &QPushButton::clicked, this, [this] { LowStockDialog::openFor(m_lowStock); });

    // Tab goes top to bottom: refresh, search, "Add", then each row's buttons.
    setTabOrder(m_refresh, m_search);
    setTabOrder(m_search, m_add);
    setTabOrder(m_add, m_lowStock);

    // The screen starts with the empty text until the first read arrives.
    showRows({});
    // The screen is up first; the list follows at once.
    QTimer::singleShot(0, this, &MaterialsPage::_load);
}

// Rows are copied in m_shown order. Every position in m_shown must be a valid index into m_all.
Records MaterialsPage::shownMaterials() const
{
    Records rows;
    for (int i : m_shown)
        rows.append(m_all.at(i));
    return rows;
}

bool MaterialsPage::showsEmptyText() const
{
    return m_cardStack->currentWidget() == m_empty;
}

void MaterialsPage::_load()
{
    Records rows;
    try {
        // This read blocks the window thread. On failure, m_all and the table keep their previous
        // contents.
        rows = DBHelper::getMaterials();
    } catch (const DbError &e) {
        notify(this, QStringLiteral("Failed: ") + e.text());
        return; // the list stays as it was
    }
    // A change read on a worker before this one is older than it.
    m_reads->cancel();
    m_all = std::move(rows);
    // Every load shows every material again, whatever the search field still holds.
    m_filterText.clear();
    // The positions are 0 to n-1, so every material is shown in reading order.
    QList<int> all;
    for (int i = 0; i < m_all.size(); ++i)
        all.append(i);
    showRows(std::move(all));
}

void MaterialsPage::_filter(const QString &text)
{
    m_filterText = text;
    // materialsearch::shown returns positions into m_all, which showRows turns into model rows.
    showRows(materialsearch::shown(m_all, text));
}

void MaterialsPage::showRows(QList<int> positions)
{
    // The order matters. m_shown is set first because shownMaterials reads it, then the model is
    // reset, then the buttons are placed on the model's new indexes, then the stack is switched.
    m_shown = std::move(positions);
    m_model->setRows(shownMaterials());
    installActionButtons();
    m_cardStack->setCurrentWidget(m_shown.isEmpty() ? static_cast<QWidget *>(m_empty) : m_table);
}

void MaterialsPage::readLive()
{
    // Another counter's purchase, issue or edit: read on a worker, so the window never waits for
    // the server.
    m_reads->start<Records>(
        [](BackgroundJob &job) { return DBHelper::selectOn(job.db(), QStringLiteral("SELECT * FROM materials ORDER BY id DESC")); },
        [this](Records rows) { takeLive(std::move(rows)); },
        [](const QString &) {
            // The list stays as it was; the next change or refresh reads it again.
        });
}

void MaterialsPage::takeLive(Records rows)
{
    // The same search as before over the new figures; the operator's text, the scroll position
    // and the focused button stay where they were.
    QList<qint64> before;
    // The shown ids before and after the change tell new or removed rows apart from changed
    // figures only.
    for (const Record &row : shownMaterials())
        before.append(idOf(row));
    // Taken before the rows change: a button whose row goes goes with it.
    QWidget *focused = QApplication::focusWidget();
    // Only a button inside the table carries a materialId. Its objectName, "editButton" or
    // "deleteButton", picks the same kind of button in the rebuilt row.
    const QVariant focusedId = focused && m_table->isAncestorOf(focused) ? focused->property("materialId") : QVariant();
    const QString focusedKind = focused ? focused->objectName() : QString();
    m_all = std::move(rows);
    // The search the operator last typed is applied again to the new reading.
    m_shown = materialsearch::shown(m_all, m_filterText);
    const Records shown = shownMaterials();
    m_model->merge(shown);
    QList<qint64> after;
    for (const Record &row : shown)
        after.append(idOf(row));
    // The lists are compared in order, so the same ids in a new order also count as rows that came
    // or went.
    if (after != before) {
        // Rows came or went: each row's buttons are laid out again, and the one that had the
        // focus (if its row is still there) takes it back.
        installActionButtons();
        // The focused button's row is found by material id, not by position, so it follows its
        // material to its new row.
        const int row = focusedId.isValid() ? int(after.indexOf(focusedId.toLongLong())) : -1;
        if (QWidget *holder = row >= 0 ? m_table->indexWidget(m_model->index(row, ActionsColumn)) : nullptr) {
            if (auto *button = holder->findChild<QToolButton *>(focusedKind))
                button->setFocus(Qt::OtherFocusReason);
        }
    } else {
        // Only figures changed: the buttons stay, named after their row's material.
        for (QToolButton *button : m_table->findChildren<QToolButton *>()) {
            // A button's row property indexes the shown rows. The size check skips any button
            // whose row is past the end.
            const QVariant row = button->property("row");
            if (row.isValid() && row.toInt() < shown.size())
                button->setAccessibleDescription(textOf(shown.at(row.toInt()), kMaterial));
        }
    }
    m_cardStack->setCurrentWidget(m_shown.isEmpty() ? static_cast<QWidget *>(m_empty) : m_table);
}

bool MaterialsPage::eventFilter(QObject *watched, QEvent *event)
{
    // A row's button reached with Tab scrolls its row into view.
    if (event->type() == QEvent::FocusIn) {
        // Only the row buttons carry a "row" property, and installActionButtons installs this
        // filter on each of them.
        const QVariant row = watched->property("row");
        if (row.isValid())
            m_table->scrollTo(m_model->index(row.toInt(), ActionsColumn));
    }
    // The event is never swallowed; the button still gets its focus.
    return QWidget::eventFilter(watched, event);
}

void MaterialsPage::installActionButtons()
{
    // Real buttons, so that each is reached with Tab and announced by its name.
    QWidget *previous = m_lowStock;
    // Starting from the low-stock button puts the first row's buttons right after it in the Tab
    // order.
    for (int row = 0; row < m_shown.size(); ++row) {
        // A copy is taken, because a later reading may replace m_all while the button lives.
        const Record material = m_all.at(m_shown.at(row));
        auto *holder = new QWidget;
        auto *holderLayout = new QHBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        holderLayout->setSpacing(6);
        holderLayout->addStretch(1);
        const struct {
            const char *icon;
            const char *name;
            QColor colour;
            const char *wash;
        } kinds[] = {{"edit", "Edit", kEditColour, "#E3F2FD"}, {"delete", "Delete", kDeleteColour, "#FDECEA"}};
        for (const auto &kind : kinds) {
            auto *button = new QToolButton(holder);
            const QString name = QString::fromLatin1(kind.name);
            // This gives "editButton" and "deleteButton", the names takeLive looks for when
            // handing focus back.
            button->setObjectName(name.toLower() + QStringLiteral("Button"));
            button->setIcon(IconFont::icon(QString::fromLatin1(kind.icon), kind.colour, 22));
            button->setIconSize(QSize(22, 22));
            button->setFixedSize(36, 36);
            button->setAutoRaise(true);
            button->setFocusPolicy(Qt::StrongFocus);
            button->setCursor(Qt::PointingHandCursor);
            button->setToolTip(name);
            button->setAccessibleName(name);
            button->setAccessibleDescription(textOf(material, kMaterial));
            // "row" serves the scroll-on-focus filter and the name refresh in takeLive.
            // "materialId" serves focus restoring.
            button->setProperty("row", row);
            button->setProperty("materialId", idOf(material));
            button->installEventFilter(this);
            button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 18px; }"
                                                 "QToolButton:hover { background: %1; }"
                                                 "QToolButton:focus { background: %1; border: 2px solid %2; }")
                                      .arg(QString::fromLatin1(kind.wash), kind.colour.name()));
            // The row as shown when pressed: its figures may have changed since the button was made.
            const qint64 id = idOf(material);
            // The press looks the material up by id in the current m_all and falls back to the
            // copy taken when the button was made if that id is no longer there.
            const auto shownRow = [this, id, material] {
                for (const Record &row : std::as_const(m_all))
                    if (idOf(row) == id)
                        return row;
                return material;
            };
            if (name == QLatin1String("Edit"))
                connect(button, &QToolButton::clicked, this, [this, shownRow] { _openDialog(shownRow()); });
            else
                connect(button, &QToolButton::clicked, this, [this, shownRow] { _confirmDelete(shownRow()); });
            holderLayout->addWidget(button);
        }
        holderLayout->addStretch(1);
        // Setting a cell's widget replaces and deletes any holder placed there by an earlier call.
        m_table->setIndexWidget(m_model->index(row, ActionsColumn), holder);
        // Now in the window, the row's buttons take their place in the Tab order.
        for (QToolButton *button : holder->findChildren<QToolButton *>()) {
            // setTabOrder needs the buttons to be in the window, so it runs only after
            // setIndexWidget has placed the holder.
            setTabOrder(previous, button);
            previous = button;
        }
    }
}

void MaterialsPage::_openDialog(std::optional<Record> row)
{
    // Only one form is open at a time. An open one is closed before the new one takes m_dialog and
    // the field members.
    if (m_dialog)
        m_dialog->close();
    // With no row the form adds a material; with a row it updates the one with that id.
    m_editing = row ? std::optional<qint64>(idOf(*row)) : std::nullopt;

    // New inputs for every opening.
    QDialog *dialog = popupDialog(QStringLiteral("materialDialog"), this);
    m_dialog = dialog;
    const QString titleText = row ? QStringLiteral("Edit Material") : QStringLiteral("Add Material");
    dialog->setWindowTitle(titleText);
    dialog->setAccessibleName(titleText);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    layout->addWidget(dialogTitle(titleText, dialog));

    auto *content = new QWidget(dialog);
    content->setFixedWidth(360); // within the dialog's 420
    auto *fields = new QVBoxLayout(content);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(12);
    m_material = new LabeledField(QStringLiteral("Material"), content);
    m_qty = new LabeledField(QStringLiteral("Qty"), content);
    m_unit = new LabeledField(QStringLiteral("Unit (kg, L, pcs, etc.)"), content);
    FieldLimits::apply(m_material->edit(), kNameLength);
    FieldLimits::apply(m_qty->edit(), kNumberLength);
    FieldLimits::apply(m_unit->edit(), kUnitLength);
    // A numeric hint only: any characters are accepted and unreadable text saves as 0.
    m_qty->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (row) {
        m_material->setText(textOf(*row, kMaterial));
        const QVariant qty = row->value(kQty);
        // A missing qty leaves the field empty instead of showing 0.
        m_qty->setText(qty.isNull() ? QString() : numtext::plain(numtext::toReal(qty)));
        m_unit->setText(textOf(*row, kUnit));
    }
    m_level = new LabeledField(QStringLiteral("Reorder level"), content);
    m_level->edit()->setPlaceholderText(QStringLiteral("Optional"));
    m_level->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    FieldLimits::apply(m_level->edit(), kNumberLength);
    if (row)
        m_level->setText(reorder::levelText(row->value(QStringLiteral("reorder_level"))));
    fields->addWidget(m_material);
    fields->addWidget(m_qty);
    fields->addWidget(m_unit);
    fields->addWidget(m_level);
    layout->addWidget(content);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = textButton(QStringLiteral("Cancel"), QStringLiteral("#3F51B5"), QStringLiteral("#E8EAF6"), dialog);
    m_save = new QPushButton(row ? QStringLiteral("Update") : QStringLiteral("Add"), dialog);
    m_save->setProperty("raised", true);
    // As the default button, Save is what Enter in any field presses.
    m_save->setDefault(true);
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setMinimumHeight(36);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &MaterialsPage::_save);
    // The check keeps a form that was replaced from clearing the newer form's members when it
    // finishes.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_dialog == dialog) {
            m_formOpen = false;
            m_dialog = nullptr;
            m_material = m_qty = m_unit = m_level = nullptr;
            m_save = m_cancel = nullptr;
        }
    });
    m_formOpen = true;
    showCentred(dialog, this);
    m_material->edit()->setFocus();
}

void MaterialsPage::_save()
{
    // One write per opening: a second press (or Enter) while or after saving stores nothing more.
    if (!m_formOpen || !m_dialog || !m_save->isEnabled())
        return;
    const QString name = m_material->text().trimmed();
    const QString unit = m_unit->text().trimmed();
    const double qty = numtext::parseNumber(m_qty->text()).value_or(0.0);
    // Name and unit are checked after trimming, so one made only of spaces counts as empty.
    if (name.isEmpty() || unit.isEmpty()) {
        _toast();
        return;
    }
    // An empty level is none; text that is no number is refused, never stored as 0.
    const auto level = reorder::parseLevel(m_level->text());
    if (!level) {
        notify(this, QStringLiteral("Reorder level must be a number, or empty for none"));
        return;
    }
    m_save->setEnabled(false);
    // The outer optional has already been checked. An empty inner value stores NULL, meaning "no
    // reorder level".
    const Values values = {{kMaterial, name},
                           {kQty, qty},
                           {kUnit, unit},
                           {QStringLiteral("reorder_level"), *level ? QVariant(**level) : QVariant()}};
    try {
        // m_editing was fixed when the form opened, so an edit always targets the id that was
        // pressed even if the list has changed since.
        if (m_editing)
            DBHelper::updateMaterial(*m_editing, values);
        else
            DBHelper::insertMaterial(values);
    } catch (const DbError &e) {
        // The dialog stays open with its inputs so that the operator can try again.
        m_save->setEnabled(true);
        notify(this, QStringLiteral("Failed: ") + e.text());
        return;
    }
    // The flag is cleared before accept, so a queued press reaches the guard and stops. Then the
    // full reload shows the saved row.
    m_formOpen = false;
    m_dialog->accept();
    _load();
}

void MaterialsPage::_toast()
{
    notify(this, QStringLiteral("Please enter name and unit"));
}

void MaterialsPage::_confirmDelete(const Record &row)
{
    if (m_confirm)
        m_confirm->close();
    const qint64 id = idOf(row);
    auto *dialog = new QDialog(this);
    m_confirm = dialog;
    dialog->setObjectName(QStringLiteral("deleteDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Unlike the form, this dialog is window-modal rather than a popup, so a click outside it does
    // not cancel.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QStringLiteral("Delete Material"));
    dialog->setStyleSheet(QStringLiteral("QDialog#deleteDialog { background: white; }"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    layout->addWidget(dialogTitle(QStringLiteral("Delete Material"), dialog));
    auto *question =
        new QLabel(QStringLiteral("Are you sure you want to delete \"") + textOf(row, kMaterial) + QStringLiteral("\"?"),
                   dialog);
    question->setObjectName(QStringLiteral("question"));
    question->setTextFormat(Qt::PlainText);
    question->setWordWrap(true);
    question->setMaximumWidth(380);
    question->setStyleSheet(QStringLiteral("font-size: 15px; color: #424242;"));
    layout->addWidget(question);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = textButton(QStringLiteral("Cancel"), QStringLiteral("#3F51B5"), QStringLiteral("#E8EAF6"), dialog);
    m_confirmDelete = new QPushButton(QStringLiteral("Delete"), dialog);
    m_confirmDelete->setDefault(true);
    m_confirmDelete->setCursor(Qt::PointingHandCursor);
    m_confirmDelete->setMinimumHeight(36);
    m_confirmDelete->setStyleSheet(QStringLiteral(
        "QPushButton { background: #D32F2F; color: white; border: none; border-radius: 6px; padding: 8px 18px;"
        " font-weight: bold; }"
        "QPushButton:hover { background: #C62828; } QPushButton:focus { border: 2px solid #8E0000; }"
        "QPushButton:disabled { background: #EF9A9A; }"));
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirmDelete);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The id is captured when the dialog opens, so the row deleted is the one confirmed even if
    // the list changes meanwhile.
    connect(m_confirmDelete, &QPushButton::clicked, this, [this, id] { _delete(id); });
    // As with the form, only the current confirmation clears the members.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_confirm == dialog) {
            m_confirm = nullptr;
            m_confirmDelete = nullptr;
            m_deleteOpen = false;
        }
    });
    m_deleteOpen = true;
    dialog->adjustSize();
    const QWidget *top = window();
    dialog->move(top->mapToGlobal(top->rect().center()) - dialog->rect().center());
    dialog->open();
    // The focus starts on Delete, which is also the default, so Enter confirms.
    m_confirmDelete->setFocus();
}

void MaterialsPage::_delete(qint64 id)
{
    // One delete per confirmation, however often "Delete" is pressed.
    if (!m_deleteOpen || !m_confirmDelete || !m_confirmDelete->isEnabled())
        return;
    // The button stays disabled once pressed and is re-enabled only when the delete fails.
    m_confirmDelete->setEnabled(false);
    try {
        DBHelper::deleteMaterial(id);
    } catch (const DbError &e) {
        m_confirmDelete->setEnabled(true);
        notify(this, QStringLiteral("Failed: ") + e.text());
        return;
    }
    m_deleteOpen = false;
    // The reload runs before accept, while m_confirm is still set. The finished handler that
    // accept triggers then clears the members.
    _load();
    m_confirm->accept();
}
