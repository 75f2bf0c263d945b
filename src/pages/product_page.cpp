/*
 * The product catalogue screen: a table of products with stock, price and a reorder mark, an
 * add/edit popup, delete, and a recipe button on each row. The rows live in the page's m_products,
 * and ProductModel reads them through a pointer. The model is reset after a full read on the
 * window thread (_refreshProducts), or merged row by row after a worker read that ChangeWatch
 * starts when the products table changes. Saving an edit writes only the fields the operator
 * changed, and inside a transaction it refuses a typed stock when the stored stock no longer
 * matches the one shown at opening. The dialog is built on the first _showForm and reused, and
 * keyboard shortcuts plus AccessibleTable expose the painted buttons.
 */
#include "product_page.h"

#include "core/numtext.h"
#include "core/reorder.h"
#include "database/background.h"
#include "database/db_helper.h"
#include "recipe_dialog.h"
#include "database/server_events.h"
#include "widgets/accessible_table.h"
#include "widgets/icon_font.h"
#include "widgets/field_limits.h"
#include "widgets/labeled_field.h"
#include "widgets/live_rows.h"
#include "widgets/navigator.h"
#include "widgets/row_actions.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QColor>
#include <QVBoxLayout>

namespace {

// Column keys shared by the model, the dialog and the writes, so one spelling serves reading and
// storing.
const QString kName = QStringLiteral("product_name");
const QString kQty = QStringLiteral("qty");
const QString kPrice = QStringLiteral("price");

// Reads qty and reorder_level by name; the name mark, its red colour and its accessible
// description all come from this one test, so they always agree.
bool isLowRow(const Record &row)
{
    return reorder::isLow(row.value(QStringLiteral("qty")), row.value(QStringLiteral("reorder_level")));
}

// The name with the reorder mark after it when the stock is at or below its level.
QString lowMarked(const Record &row, const QString &name)
{
    // Two spaces and "!" go before the mark text, and the same mark text is also given as the
    // accessible description.
    return isLowRow(row) ? name + QStringLiteral("  ! ") + reorder::markText() : name;
}

// The product list as the table shows it; the rows live in the screen, this only reads them.
class ProductModel : public LiveRowsModel {
public:
    ProductModel(Records *rows, QObject *parent)
        : LiveRowsModel(parent)
        , m_rows(rows)
    {
    }

    // An empty reset: the caller has already replaced the rows, so begin and end only tell views
    // to re-read everything. Unlike merge, this loses the selection and the scroll position.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }
    // A newer reading of the list, taken in row by row: the view keeps its selection and place.
    void merge(const Records &fresh)
    {
        // Old and new rows are matched by their id column read as a 64-bit integer.
        mergeRows(*m_rows, fresh, [](const Record &row) { return row.value(QStringLiteral("id")).toLongLong(); });
    }

    // A flat table: a valid parent has no children.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_rows->size()); }
    int columnCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : ProductPage::ColumnCount;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Guards against an index left over from before the list shrank.
        if (!index.isValid() || index.row() >= m_rows->size())
            return {};
        const Record &row = m_rows->at(index.row());
        // Display and accessible text share one switch; the Actions and Recipe cells are painted
        // by delegates, so they show no text but give a screen reader the button names.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            switch (index.column()) {
            case ProductPage::IdColumn: return textOf(row, QStringLiteral("id"));
            case ProductPage::NameColumn: return lowMarked(row, textOf(row, kName));
            case ProductPage::QtyColumn: {
                const QVariant qty = row.value(kQty);
                // A null stock shows empty rather than 0.
                return qty.isNull() ? QString() : numtext::plain(numtext::toReal(qty));
            }
            case ProductPage::PriceColumn: {
                const QVariant price = row.value(kPrice);
                // Price goes through numtext::twoDecimals while the stock goes through
                // numtext::plain.
                return price.isNull() ? QString() : numtext::twoDecimals(numtext::toReal(price));
            }
            case ProductPage::ActionsColumn:
                return role == Qt::AccessibleTextRole ? QStringLiteral("Edit, Delete") : QVariant();
            case ProductPage::RecipeColumn:
                return role == Qt::AccessibleTextRole ? QStringLiteral("Recipe") : QVariant();
            default: return {};
            }
        }
        // At or below the reorder level: a red mark with its words, not the colour alone.
        if (index.column() == ProductPage::NameColumn && isLowRow(row)) {
            // A fixed RGB red rather than a palette colour.
            if (role == Qt::ForegroundRole)
                return QColor(0xC6, 0x28, 0x28);
            if (role == Qt::AccessibleDescriptionRole)
                return reorder::markText();
        }
        // Numbers are right-aligned, button columns centred and text left; headerData uses the
        // same rule so headings line up with their cells.
        if (role == Qt::TextAlignmentRole) {
            switch (index.column()) {
            case ProductPage::QtyColumn:
            case ProductPage::PriceColumn: return int(Qt::AlignRight | Qt::AlignVCenter);
            case ProductPage::ActionsColumn:
            case ProductPage::RecipeColumn: return int(Qt::AlignCenter);
            default: return int(Qt::AlignLeft | Qt::AlignVCenter);
            }
        }
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal)
            return {};
        if (role == Qt::DisplayRole) {
            // Titles in Column enum order; titles.value gives an empty string for a section past
            // the end.
            static const QStringList titles = {QStringLiteral("ID"), QStringLiteral("Product Name"),
                                               QStringLiteral("Qty"), QStringLiteral("Price"),
                                               QStringLiteral("Actions"), QStringLiteral("Recipe")};
            return titles.value(section);
        }
        if (role == Qt::TextAlignmentRole) {
            if (section == ProductPage::QtyColumn || section == ProductPage::PriceColumn)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            if (section == ProductPage::ActionsColumn || section == ProductPage::RecipeColumn)
                return int(Qt::AlignCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
        return {};
    }

private:
    Records *m_rows;
};

// Text cells with 12 px on either side, lined up with the column headings.
class PaddedTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Copies the option and fills it from the model, then draws only the background and
        // selection with the text blanked, so the text can be drawn again inside the padding.
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        const QString text = base.text;
        base.text.clear();
        // No focus frame: the current row shows by its selection background only.
        base.state &= ~QStyle::State_HasFocus;
        const QWidget *widget = option.widget;
        // Falls back to the application style when the option names no widget.
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);
        // Trims 12 px on both sides, matching the "padding: 0 12px" of the header sections in the
        // table's style sheet.
        const QRect area = option.rect.adjusted(12, 0, -12, 0);
        painter->save();
        painter->setFont(base.font);
        // initStyleOption puts the model's ForegroundRole into the palette's Text colour, so the
        // red low-stock name shows on unselected rows; selected rows use HighlightedText instead.
        painter->setPen(
            base.palette.color((option.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        // Text too wide for the padded area is elided at the right.
        painter->drawText(area, int(base.displayAlignment),
                          painter->fontMetrics().elidedText(text, Qt::ElideRight, area.width()));
        painter->restore();
    }
};

// The recipe of a listed product, over the catalogue.
void showRecipe(QTableView *table, const Record &row)
{
    // m_products.value gives an empty record for a row past the list, and then nothing opens.
    if (!row.isEmpty())
        RecipeDialog::openFor(table, row.value(QStringLiteral("id")).toLongLong(), textOf(row, kName));
}

} // namespace

// Static, so the painting delegate and AccessibleTable use the same hit areas for the buttons.
QRect ProductPage::editButtonRect(const QRect &cell)
{
    return RowActionsDelegate::editRect(cell);
}

QRect ProductPage::deleteButtonRect(const QRect &cell)
{
    return RowActionsDelegate::deleteRect(cell);
}

// ChangeWatch calls readLive when the products table changes; the constructor then builds the
// heading row and the table, installs the row keys and reads the list once.
ProductPage::ProductPage(QWidget *parent)
    : QWidget(parent)
    , m_table(new QTableView(this))
    , m_model(new ProductModel(&m_products, this))
    , m_add(new QPushButton(QStringLiteral("Add Product"), this))
    , m_reads(new Background(this))
    , m_live(new ChangeWatch({QStringLiteral("products")}, [this] { readLive(); }, this))
{
    setObjectName(QStringLiteral("productPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *titleRow = new QHBoxLayout;
    auto *heading = new QLabel(QStringLiteral("Products"), this);
    heading->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold; color: #1A237E;"));
    titleRow->addWidget(heading);
    titleRow->addStretch(1);
    m_add->setProperty("raised", true);
    m_add->setIcon(IconFont::icon(QStringLiteral("add"), Qt::white, 20));
    m_add->setIconSize(QSize(20, 20));
    m_add->setMinimumHeight(40);
    m_add->setCursor(Qt::PointingHandCursor);
    titleRow->addWidget(m_add);
    layout->addLayout(titleRow);
    layout->addSpacing(20);

    m_table->setObjectName(QStringLiteral("productTable"));
    m_table->setAccessibleName(QStringLiteral("Products"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new PaddedTextDelegate(m_table));
    // Delegate callbacks get a view row, and idAt turns it into the product id.
    auto *actions = new RowActionsDelegate([this](int row) { _showForm(idAt(row)); },
                                           [this](int row) { _deleteProduct(idAt(row)); }, m_table);
    actions->setHoverWash(true);
    m_table->setItemDelegateForColumn(ActionsColumn, actions);
    m_table->setItemDelegateForColumn(
        RecipeColumn,
        new RecipeButtonDelegate([this](int row) { showRecipe(m_table, m_products.value(row)); }, m_table));
    // Lets the view receive mouse moves with no button pressed, which the delegate's hover wash
    // depends on.
    m_table->setMouseTracking(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalHeader()->hide();
    // Rows have a fixed height of 46 px.
    m_table->verticalHeader()->setDefaultSectionSize(46);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView *header = m_table->horizontalHeader();
    header->setHighlightSections(false);
    header->setMinimumHeight(44);
    header->setSectionResizeMode(QHeaderView::Fixed);
    // Only the name column stretches to fill the width; the other columns keep the fixed widths
    // set below.
    header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    m_table->setColumnWidth(IdColumn, 80);
    m_table->setColumnWidth(QtyColumn, 130);
    m_table->setColumnWidth(PriceColumn, 130);
    m_table->setColumnWidth(ActionsColumn, 130);
    m_table->setColumnWidth(RecipeColumn, 120);
    // The style sheet is scoped by the table's object name so that it reaches no other table.
    m_table->setStyleSheet(QStringLiteral(
        "QTableView#productTable { background: white; alternate-background-color: #F5F6FC; border: 1px solid #DADCE8;"
        " border-radius: 8px; font-size: 14px; selection-background-color: #E3E6F8; selection-color: #1A1A1A; }"
        "QTableView#productTable QHeaderView::section { background: #E8EAF6; color: #1A237E; font-weight: bold;"
        " font-size: 14px; border: none; border-bottom: 1px solid #C5CAE9; padding: 0 12px; }"));
    layout->addWidget(m_table, 1);
    installRowKeys();

    connect(m_add, &QPushButton::clicked, this, [this] { _showForm(); });
    // Enter or a double click on a row opens it for editing.
    connect(m_table, &QTableView::activated, this, [this](const QModelIndex &index) {
        // Only the Actions column is left out, because its own delegate handles clicks there.
        if (index.isValid() && index.column() != ActionsColumn)
            _showForm(idAt(index.row()));
    });

    // The first read runs on the window thread before the page is shown.
    _refreshProducts();
}

// Null matches only null; two values are compared after numtext::toReal, so a stored 5 and a shown
// 5.0 count as the same stock.
bool ProductPage::sameStock(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return numtext::toReal(a) == numtext::toReal(b);
}

qint64 ProductPage::idAt(int row) const
{
    // An out-of-range row gives an empty record, so the id reads as 0.
    return m_products.value(row).value(QStringLiteral("id")).toLongLong();
}

void ProductPage::_refreshProducts()
{
    try {
        // A synchronous read; a DbError leaves both the rows and the model untouched.
        Records rows = DBHelper::getProducts();
        m_products = std::move(rows);
    } catch (const DbError &) {
        return; // the list stays as it was
    }
    // A change read on a worker before this one is older than it.
    m_reads->cancel();
    // m_model is always the ProductModel made in the constructor.
    static_cast<ProductModel *>(m_model)->reload();
}

void ProductPage::readLive()
{
    // Another counter's sale or edit: read on a worker, so the window never waits for the server,
    // and taken in without disturbing the selection, the scroll position or an open dialog.
    m_reads->start<Records>(
        [](BackgroundJob &job) { return DBHelper::selectOn(job.db(), QStringLiteral("SELECT * FROM products ORDER BY id DESC")); },
        [this](Records rows) { static_cast<ProductModel *>(m_model)->merge(rows); },
        [](const QString &) {
            // The list stays as it was; the next change or reload reads it again.
        });
}

// Built once and kept; later openings reach its parts through the member pointers, and the title
// label by its object name.
void ProductPage::buildDialog()
{
    m_dialog = new QDialog(this);
    m_dialog->setObjectName(QStringLiteral("productDialog"));
    // A popup: it takes all input while shown (as a modal dialog would), and a click anywhere
    // outside it cancels, like the Cancel button.
    m_dialog->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    m_dialog->setStyleSheet(QStringLiteral("QDialog#productDialog { background: white; border: 1px solid #B0B6DA; }"));
    auto *layout = new QVBoxLayout(m_dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);

    auto *title = new QLabel(m_dialog);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold; color: #1A237E;"));
    layout->addWidget(title);

    auto *content = new QWidget(m_dialog);
    // The fixed content width sets the dialog's width.
    content->setFixedWidth(300);
    auto *fields = new QVBoxLayout(content);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(10);
    m_name = new LabeledField(QStringLiteral("Product Name"), content);
    m_qty = new LabeledField(QStringLiteral("Quantity"), content);
    m_price = new LabeledField(QStringLiteral("Price"), content);
    // A numeric hint only: any characters are accepted and unreadable text saves as 0.
    m_qty->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_price->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    FieldLimits::apply(m_name->edit(), FieldLimits::kName);
    FieldLimits::apply(m_qty->edit(), FieldLimits::kNumber);
    FieldLimits::apply(m_price->edit(), FieldLimits::kNumber);
    fields->addWidget(m_name);
    fields->addWidget(m_qty);
    fields->addWidget(m_price);
    m_level = new LabeledField(QStringLiteral("Reorder level"), content);
    m_level->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_level->edit()->setPlaceholderText(QStringLiteral("Optional"));
    FieldLimits::apply(m_level->edit(), FieldLimits::kNumber);
    fields->addWidget(m_level);
    layout->addWidget(content);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_dialog);
    // Not auto-default, so Enter in a field goes to Save, the default button.
    m_cancel->setAutoDefault(false);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setMinimumHeight(36);
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { border: none; color: #3F51B5; font-weight: bold;"
                                           " padding: 8px 16px; border-radius: 6px; }"
                                           "QPushButton:hover, QPushButton:focus { background: #E8EAF6; }"));
    m_save = new QPushButton(QStringLiteral("Save"), m_dialog);
    m_save->setProperty("raised", true);
    m_save->setDefault(true);
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setMinimumHeight(36);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, m_dialog, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &ProductPage::_saveForm);
    // Cancel and a click outside the popup both reject, which clears m_formOpen so that a late
    // Save press writes nothing.
    connect(m_dialog, &QDialog::rejected, this, [this] { m_formOpen = false; });
}

void ProductPage::_showForm(std::optional<qint64> id)
{
    if (!m_dialog)
        buildDialog();
    // Every opening clears all four fields and the shown stock, so nothing carries over from the
    // previous opening.
    m_editing = id;
    m_name->setText(QString());
    m_qty->setText(QString());
    m_price->setText(QString());
    m_level->setText(QString());
    m_shownStock = QVariant();
    if (id) {
        // The row as shown on screen, not read again.
        for (const Record &row : std::as_const(m_products)) {
            if (row.value(QStringLiteral("id")).toLongLong() == *id) {
                m_name->setText(textOf(row, kName));
                const QVariant qty = row.value(kQty);
                const QVariant price = row.value(kPrice);
                m_qty->setText(qty.isNull() ? QString() : numtext::plain(numtext::toReal(qty)));
                m_price->setText(price.isNull() ? QString() : numtext::plain(numtext::toReal(price)));
                m_level->setText(reorder::levelText(row.value(QStringLiteral("reorder_level"))));
                // The raw stored value is kept for the stock conflict check in _saveForm.
                m_shownStock = qty;
                break;
            }
        }
    }
    // The texts as filled in; _saveForm compares against them to decide which fields changed.
    m_shownName = m_name->text();
    m_shownQty = m_qty->text();
    m_shownPrice = m_price->text();
    m_shownLevel = m_level->text();
    const QString title = id ? QStringLiteral("Edit Product") : QStringLiteral("Add Product");
    m_dialog->setWindowTitle(title);
    // Relies on the object name given to the title label in buildDialog.
    m_dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"))->setText(title);
    m_formOpen = true;
    // Re-enabled because the last successful save left it disabled.
    m_save->setEnabled(true);
    m_dialog->adjustSize();
    const QWidget *top = window();
    // Moves the dialog so its centre sits on the centre of the top-level window, in global
    // coordinates.
    m_dialog->move(top->mapToGlobal(top->rect().center()) - m_dialog->rect().center());
    m_dialog->show();
    m_name->edit()->setFocus();
}

void ProductPage::_saveForm()
{
    // One write per opening: a second press (or Enter) while or after saving stores nothing more.
    if (!m_formOpen || !m_save->isEnabled())
        return;
    // Disabled before any work, so a repeated press stops at the check above.
    m_save->setEnabled(false);
    // An empty or unreadable quantity or price becomes 0.
    const double qty = numtext::parseNumber(m_qty->text()).value_or(0.0);
    const double price = numtext::parseNumber(m_price->text()).value_or(0.0);
    // An empty level is none; text that is no number is refused, never stored as 0.
    const auto level = reorder::parseLevel(m_level->text());
    if (!level) {
        notify(this, QStringLiteral("Reorder level must be a number, or empty for none"));
        m_save->setEnabled(true);
        return;
    }
    // The outer optional says the text was accepted, the inner one whether it holds a number; no
    // number stores a null reorder_level.
    const QVariant levelValue = *level ? QVariant(**level) : QVariant();
    std::optional<QString> refusal;
    try {
        if (!m_editing) {
            // A new product writes all four fields with no conflict check.
            DBHelper::insertProduct(
                {{kName, m_name->text()}, {kQty, qty}, {kPrice, price}, {QStringLiteral("reorder_level"), levelValue}});
        } else {
            // Only what the operator changed: the stock on screen may be older than the stored one.
            Values values;
            if (m_name->text() != m_shownName)
                values.append({kName, m_name->text()});
            if (m_qty->text() != m_shownQty)
                values.append({kQty, qty});
            if (m_price->text() != m_shownPrice)
                values.append({kPrice, price});
            if (m_level->text() != m_shownLevel)
                values.append({QStringLiteral("reorder_level"), levelValue});
            // If nothing changed, there is no transaction and no write, yet the dialog still
            // closes and the list is read again.
            if (!values.isEmpty()) {
                // The stock read and the update share this transaction, which is committed only on
                // the update path.
                DbTransaction transaction;
                const std::optional<Record> stored =
                    DBHelper::selectOne(QStringLiteral("SELECT qty FROM products WHERE id = ?"), {*m_editing});
                const QVariant storedStock = stored ? stored->value(kQty) : QVariant();
                // A new stock typed over one that a sale or another copy changed meanwhile would
                // undo that change: refuse, and show the stored figure to decide on.
                if (m_qty->text() != m_shownQty && stored && !sameStock(storedStock, m_shownStock)) {
                    const QString now = storedStock.isNull() ? QString() : numtext::plain(numtext::toReal(storedStock));
                    refusal = QStringLiteral("Stock changed to ") + now
                              + QStringLiteral(" while editing; check the quantity and save again");
                    m_shownStock = storedStock;
                    m_shownQty = now;
                } else {
                    DBHelper::updateProduct(*m_editing, values);
                    transaction.commit();
                }
            }
        }
    } catch (const DbError &error) {
        // A DbError from the select, the insert or the update becomes the refusal text.
        refusal = QStringLiteral("Failed: ") + error.text();
    }
    if (refusal) {
        // The dialog stays open with its inputs so that the operator can try again.
        notify(this, *refusal);
        m_save->setEnabled(true);
        return;
    }
    // accept does not emit rejected, so m_formOpen is cleared here before the list is read again.
    m_formOpen = false;
    m_dialog->accept();
    _refreshProducts();
}

void ProductPage::_deleteProduct(qint64 id)
{
    // Deletes at once with no confirmation step; on failure the list stays as it was.
    try {
        DBHelper::deleteProduct(id);
    } catch (const DbError &error) {
        notify(this, QStringLiteral("Failed: ") + error.text());
        return;
    }
    _refreshProducts();
}

void ProductPage::installRowKeys()
{
    // The painted Edit and Delete buttons, reachable without a mouse: Enter edits the current
    // row (see activated above), Delete deletes it, and a screen reader finds both buttons in
    // the row with the click's action.
    m_table->setTabKeyNavigation(false);
    m_table->setToolTip(QStringLiteral("Enter: Edit, Delete: Delete, Ctrl+R: Recipe"));
    auto *remove = new QShortcut(QKeySequence::Delete, m_table);
    // Fires only while the table itself has focus.
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, [this] {
        const QModelIndex current = m_table->currentIndex();
        if (current.isValid())
            _deleteProduct(idAt(current.row()));
    });
    auto *recipe = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), m_table);
    recipe->setContext(Qt::WidgetShortcut);
    connect(recipe, &QShortcut::activated, this, [this] {
        if (const QModelIndex current = m_table->currentIndex(); current.isValid())
            showRecipe(m_table, m_products.value(current.row()));
    });
    AccessibleTable::Options options;
    // Each entry pairs a column, a button name, the same rect function the delegate paints with,
    // and the action a click would run.
    options.painted = {
        {ActionsColumn, QStringLiteral("Edit"), &ProductPage::editButtonRect, [this](int row) { _showForm(idAt(row)); }},
        {ActionsColumn, QStringLiteral("Delete"), &ProductPage::deleteButtonRect,
         [this](int row) { _deleteProduct(idAt(row)); }},
        {RecipeColumn, QStringLiteral("Recipe"), &RecipeButtonDelegate::buttonRect,
         [this](int row) { showRecipe(m_table, m_products.value(row)); }},
    };
    // Activating a row from assistive technology opens it for editing, as Enter does.
    options.activate = [this](int row) { _showForm(idAt(row)); };
    AccessibleTable::install(m_table, options);
}
