/*
 * A dialog for editing one product's recipe: the materials one unit of the product takes, each
 * with a quantity in that material's unit. openFor creates the dialog. load() reads the offered
 * materials and the stored lines from RecipeStore and fills two parallel lists: m_lines, what gets
 * saved, and m_shown, the material shown for each line, which may be absent. _addLine and
 * _removeLine change both lists in step, and redraw() turns them into table rows. Either saved or
 * cancelled finishes and deletes the dialog. RecipeButtonDelegate draws a "Recipe" button in a
 * table cell and reports clicks on it by row.
 */
#include "recipe_dialog.h"

#include "database/db_error.h"
#include "database/db_helper.h"
#include "database/recipe_store.h"
#include "widgets/field_limits.h"
#include "widgets/flat_button.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"
#include "widgets/record_table_model.h"
#include "widgets/suggestion_field.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Record keys shared by the model's columns and by redraw().
const QString kMaterial = QStringLiteral("material");
const QString kQty = QStringLiteral("qty");
const QString kUnit = QStringLiteral("unit");

// Example: name "Flour" with unit "kg" is offered as "Flour (kg)". An empty unit gives just the
// name.
QString offerText(const recipe::Material &m)
{
    return m.unit.isEmpty() ? m.name : m.name + QStringLiteral(" (") + m.unit + QLatin1Char(')');
}


} // namespace

RecipeDialog *RecipeDialog::openFor(QWidget *opener, qint64 product, const QString &productName)
{
    // The dialog is parented to the opener's window. If load() fails it has already notified the
    // error, so the dialog is deleted and nullptr is returned.
    auto *dialog = new RecipeDialog(product, productName, opener->window());
    if (!dialog->load()) {
        delete dialog;
        return nullptr;
    }
    // deleteLater rather than delete, because the dialog itself emits the signal that runs this.
    const auto close = [dialog, opener] {
        dialog->finish(opener);
        dialog->deleteLater();
    };
    connect(dialog, &WindowDialog::cancelled, dialog, close);
    connect(dialog, &RecipeDialog::saved, dialog, close);
    dialog->open(opener);
    return dialog;
}

RecipeDialog::RecipeDialog(qint64 product, const QString &productName, QWidget *window)
    : WindowDialog(QStringLiteral("Recipe: ") + productName, window)
    , m_product(product)
    , m_material(new SuggestionField(QStringLiteral("Material"), card()))
    , m_qty(new LabeledField(QStringLiteral("Qty per unit"), card()))
    , m_unit(new QLabel(card()))
    , m_add(new QPushButton(QStringLiteral("Add"), card()))
    , m_table(new QTableView(card()))
    , m_model(new RecordTableModel(
          {RecordTableModel::field(QStringLiteral("Material"), kMaterial),
           RecordTableModel::field(QStringLiteral("Qty per unit"), kQty, Qt::AlignRight | Qt::AlignVCenter),
           RecordTableModel::field(QStringLiteral("Unit"), kUnit)},
          this))
    , m_remove(new QPushButton(QStringLiteral("Remove"), card()))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), card()))
    , m_save(new QPushButton(QStringLiteral("Save"), card()))
{
    setObjectName(QStringLiteral("recipeDialog"));
    QVBoxLayout *layout = cardLayout();
    auto *hint = new QLabel(QStringLiteral("What one unit of ") + productName
                                + QStringLiteral(" takes, in each material's own unit."),
                            card());
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #616161; font-size: 13px;"));
    layout->addWidget(hint);

    auto *entry = new QHBoxLayout;
    entry->setSpacing(10);
    m_material->setEmptyOffersAll(false);
    FieldLimits::apply(m_material->edit(), FieldLimits::kName);
    entry->addWidget(m_material, 3, Qt::AlignBottom);
    FieldLimits::apply(m_qty->edit(), FieldLimits::kNumber);
    m_qty->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    entry->addWidget(m_qty, 2, Qt::AlignBottom);
    m_unit->setTextFormat(Qt::PlainText);
    m_unit->setAccessibleName(QStringLiteral("Unit"));
    m_unit->setMinimumSize(40, 40);
    m_unit->setStyleSheet(QStringLiteral("color: #283593; font-size: 15px;"));
    entry->addWidget(m_unit, 0, Qt::AlignBottom);
    m_add->setProperty("raised", true);
    m_add->setAccessibleName(m_add->text());
    m_add->setAutoDefault(false);
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setMinimumSize(80, 40);
    entry->addWidget(m_add, 0, Qt::AlignBottom);
    layout->addLayout(entry);

    m_table->setObjectName(QStringLiteral("recipeLines"));
    m_table->setAccessibleName(QStringLiteral("Recipe lines"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false);
    m_table->setToolTip(QStringLiteral("Delete: Remove"));
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(34);
    m_table->setMinimumHeight(200);
    QHeaderView *header = m_table->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    // Only the material column stretches. Quantity and unit stay at 120 and 80 pixels.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->setColumnWidth(1, 120);
    m_table->setColumnWidth(2, 80);
    m_table->setStyleSheet(QStringLiteral(
        "QTableView#recipeLines { border: 1px solid #E0E0E0; border-radius: 4px; font-size: 14px;"
        " alternate-background-color: #F5F6FB; selection-background-color: #E3E6F8; selection-color: #1A1A1A; }"
        "QTableView#recipeLines QHeaderView::section { background: #E8EAF6; color: #1A237E; font-weight: bold;"
        " border: none; padding: 6px 10px; }"));
    layout->addWidget(m_table, 1);

    auto *buttons = new QHBoxLayout;
    makeFlatButton(m_remove);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    makeFlatButton(m_cancel);
    m_save->setProperty("raised", true);
    m_save->setAccessibleName(m_save->text());
    m_save->setAutoDefault(false);
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setMinimumSize(96, 36);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    card()->setFixedWidth(560);

    setTabChain({m_material->edit(), m_qty->edit(), m_add, m_table, m_remove, m_cancel, m_save});
    connect(m_material, &SuggestionField::picked, this,
            [this](int index, const QString &) { m_unit->setText(m_materials.value(index).unit); });
    // Only user typing clears the unit, because the text may no longer match the picked material.
    // Programmatic changes do not emit textEdited.
    connect(m_material->edit(), &QLineEdit::textEdited, m_unit, &QLabel::clear);
    connect(m_add, &QPushButton::clicked, this, &RecipeDialog::_addLine);
    connect(m_qty->edit(), &QLineEdit::returnPressed, this, &RecipeDialog::_addLine);
    connect(m_remove, &QPushButton::clicked, this, &RecipeDialog::_removeLine);
    // A key of the table itself: the dialog holds the window's shortcuts while it is open.
    m_table->installEventFilter(this);
    connect(m_cancel, &QPushButton::clicked, this, &WindowDialog::cancelled);
    connect(m_save, &QPushButton::clicked, this, &RecipeDialog::_save);
}

bool RecipeDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Delete on the table removes the current line. Returning true consumes the key.
    if (watched == m_table && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Delete)) {
        _removeLine();
        return true;
    }
    return WindowDialog::eventFilter(watched, event);
}

bool RecipeDialog::load()
{
    QList<RecipeStore::ShownLine> stored;
    // Both reads share one try. If either throws DbError, load() returns false and nothing is
    // shown.
    try {
        m_materials = RecipeStore::materials(DBHelper::database());
        stored = RecipeStore::load(m_product);
    } catch (const DbError &error) {
        notify(parentWidget(), QStringLiteral("Failed: ") + error.text());
        return false;
    }
    QStringList offers;
    offers.reserve(m_materials.size());
    for (const recipe::Material &m : std::as_const(m_materials))
        offers << offerText(m);
    m_material->setItems(offers);
    // Each stored line is split across the two parallel lists, keeping their indexes aligned.
    for (const RecipeStore::ShownLine &line : std::as_const(stored)) {
        m_lines.append(line.line);
        m_shown.append(line.material);
    }
    redraw();
    return true;
}

void RecipeDialog::_addLine()
{
    const int picked = m_material->pickedIndex();
    const std::optional<double> qty = recipe::qtyFromText(m_qty->text());
    // Rejects a missing or out-of-range pick, or text that recipe::qtyFromText refuses.
    if (picked < 0 || picked >= m_materials.size() || !qty) {
        notify(parentWidget(), QStringLiteral("Please pick a material and enter a quantity above 0"));
        return;
    }
    const recipe::Material &material = m_materials.at(picked);
    // A material already in the recipe gets its quantity replaced instead of a second line.
    // Example: lines [A 2, B 1] plus A with 3 gives [A 3, B 1], and row 0 is selected.
    qsizetype at = -1;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines.at(i).materialId == material.id)
            at = i;
    }
    if (at >= 0) {
        m_lines[at].qty = *qty;
        m_shown[at] = material;
    } else {
        m_lines.append({material.id, *qty});
        m_shown.append(material);
        at = m_lines.size() - 1;
    }
    // The entry is cleared and focus returns to the material field, ready for the next line.
    m_material->clear();
    m_unit->clear();
    m_qty->setText(QString());
    redraw();
    m_table->selectRow(int(at));
    m_material->edit()->setFocus();
}

void RecipeDialog::_removeLine()
{
    const QModelIndex current = m_table->currentIndex();
    // Does nothing without a current row, or for a row past the lines.
    if (!current.isValid() || current.row() >= m_lines.size())
        return;
    const int row = current.row();
    m_lines.removeAt(row);
    m_shown.removeAt(row);
    redraw();
    if (!m_lines.isEmpty())
        m_table->selectRow(std::min(row, int(m_lines.size()) - 1));
}

void RecipeDialog::_save()
{
    // Ignores a trigger while a save is already underway.
    if (!m_save->isEnabled())
        return;
    // After a successful save the button stays disabled, because saved closes the dialog.
    m_save->setEnabled(false);
    try {
        RecipeStore::save(m_product, m_lines);
    } catch (const DbError &error) {
        // The dialog stays open with its lines so that the operator can try again.
        notify(parentWidget(), QStringLiteral("Failed: ") + error.text());
        m_save->setEnabled(true);
        return;
    }
    notify(parentWidget(), QStringLiteral("Recipe saved"));
    emit saved();
}

void RecipeDialog::redraw()
{
    Records rows;
    rows.reserve(m_lines.size());
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const std::optional<recipe::Material> &material = m_shown.at(i);
        Record row;
        // recipe::materialText is given the id too, so a line whose material is absent still shows
        // something.
        row.insert(kMaterial, recipe::materialText(material, m_lines.at(i).materialId));
        row.insert(kQty, recipe::qtyText(m_lines.at(i).qty));
        row.insert(kUnit, material ? material->unit : QString());
        rows << row;
    }
    m_model->setRecords(std::move(rows));
    // Remove is enabled only while there is a line to remove.
    m_remove->setEnabled(!m_lines.isEmpty());
}

// ---------------------------------------------------------------------------------------------

RecipeButtonDelegate::RecipeButtonDelegate(std::function<void(int)> onClick, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_onClick(std::move(onClick))
{
}

// An 84 by 30 rectangle centred in the cell, used by both painting and clicking so the click area
// matches the drawing. Example: cell (0,0,200,40) has centre (99,19), giving a button at (57,4).
QRect RecipeButtonDelegate::buttonRect(const QRect &cell)
{
    const QSize size(84, 30);
    return QRect(cell.center() - QPoint(size.width() / 2, size.height() / 2), size);
}

void RecipeButtonDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // The normal cell background is drawn without its text or focus frame, and the button is drawn
    // over it.
    base.text.clear();
    base.state &= ~QStyle::State_HasFocus;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);
    const QRect button = buttonRect(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor indigo(0x3F, 0x51, 0xB5);
    const bool hovered = option.state & QStyle::State_MouseOver;
    painter->setPen(QPen(indigo, 1));
    painter->setBrush(hovered ? QColor(0xE8, 0xEA, 0xF6) : QColor(Qt::white));
    // Inset by half a pixel so the antialiased 1-pixel border falls inside the button rectangle.
    painter->drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    QFont font = option.font;
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(indigo);
    painter->drawText(button, Qt::AlignCenter, QStringLiteral("Recipe"));
    painter->restore();
}

bool RecipeButtonDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    // Only the release counts as a click. Every other event returns false, so normal selection
    // still happens.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // A right click, or a release outside the button, is left to the view.
    if (mouse->button() != Qt::LeftButton || !buttonRect(option.rect).contains(mouse->position().toPoint()))
        return false;
    m_onClick(index.row());
    return true;
}
