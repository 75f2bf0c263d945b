#include "ingredients_page.h"

#include "core/clock.h"
#include "core/dates.h"
#include "database/db_helper.h"
#include "database/ingredient_store.h"
#include "database/server_watch.h"
#include "database/recipe_store.h"
#include "widgets/card.h"
#include "widgets/field_limits.h"
#include "widgets/navigator.h"
#include "widgets/record_table_model.h"
#include "widgets/suggestion_field.h"
#include "widgets/title_bar.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(16);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #212121;"));
    return label;
}

RecordTableModel *lineModel(QObject *parent)
{
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    return new RecordTableModel(
        {RecordTableModel::field(QStringLiteral("Item"), QStringLiteral("item_name")),
         {QStringLiteral("Qty"),
          [](const Record &row) { return ingredientissue::qtyCell(row.value(QStringLiteral("qty"))); }, right},
         RecordTableModel::field(QStringLiteral("Unit"), QStringLiteral("unit"))},
        parent);
}

QTableView *lineTable(RecordTableModel *model, const QString &name, QWidget *parent)
{
    auto *table = new QTableView(parent);
    table->setModel(model);
    table->setAccessibleName(name);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves on to the next control instead of from cell to cell.
    table->setTabKeyNavigation(false);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The screen scrolls as a whole; a table scrolls only sideways, when it is wider than the window.
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(38);
    table->setFrameShape(QFrame::NoFrame);
    table->setStyleSheet(
        QStringLiteral("QTableView { background: white; alternate-background-color: #F5F6FB; font-size: 14px; }"
                       "QTableView::item { padding: 0 12px; border-bottom: 1px solid #ECEDF3; }"
                       "QHeaderView::section { background: #E8EAF6; color: #1A237E; font-weight: bold; font-size: 14px;"
                       " padding: 8px 12px; border: none; }"));
    QHeaderView *header = table->horizontalHeader();
    header->setHighlightSections(false);
    header->setMinimumSectionSize(90);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setStretchLastSection(false);
    table->setColumnWidth(1, 120);
    table->setColumnWidth(2, 120);
    return table;
}

// The table is as tall as its rows, so that only the screen scrolls vertically.
void fitToRows(QTableView *table)
{
    table->ensurePolished();
    const int rows = table->model()->rowCount() * table->verticalHeader()->defaultSectionSize();
    const int header = table->horizontalHeader()->sizeHint().height();
    const int scrollBar = table->horizontalScrollBar()->sizeHint().height();
    table->setFixedHeight(header + rows + scrollBar + 2 * table->frameWidth() + 2);
}

} // namespace

IngredientsPage::IngredientsPage(QWidget *parent)
    : QWidget(parent)
    , m_screenDate(dates::formatDay(Clock::now().date()))
    , m_ingredient(new SuggestionField(QStringLiteral("Ingredient")))
    , m_qty(new LabeledField(QStringLiteral("Qty")))
    , m_unit(new QLabel)
    , m_add(new QPushButton(QStringLiteral("Add")))
    , m_propose(new QPushButton(QStringLiteral("From today's production")))
    , m_pendingSection(new QWidget)
    , m_pendingModel(lineModel(this))
    , m_submit(new QPushButton(QStringLiteral("Final Submit")))
    , m_savedModel(lineModel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *title = new TitleBar(QStringLiteral("Ingredients"), this, false, this);
    connect(title->addAction(QStringLiteral("refresh"), QStringLiteral("Reload")), &QToolButton::clicked, this,
            &IngredientsPage::_loadData);
    layout->addWidget(title);

    auto *scroll = new QScrollArea(this);
    scroll->setAccessibleName(QStringLiteral("Ingredients"));
    // Its fields scroll it into view; the area itself is no Tab stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll, 1);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("ingredientsBody"));
    body->setStyleSheet(QStringLiteral("QWidget#ingredientsBody { background: transparent; }"));
    scroll->setWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(14);

    column->addWidget(boldLabel(QStringLiteral("Today: ") + m_screenDate, body));

    // The entry row: the ingredient three times as wide as the quantity and the unit.
    QFrame *entry = makeCard(QStringLiteral("ingredientEntry"), body);
    auto *row = new QHBoxLayout(entry);
    row->setContentsMargins(18, 14, 18, 18);
    row->setSpacing(14);
    m_ingredient->setEmptyOffersAll(false);
    FieldLimits::apply(m_ingredient->edit(), 200);
    row->addWidget(m_ingredient, 3, Qt::AlignBottom);
    FieldLimits::apply(m_qty->edit(), 32);
    m_qty->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    row->addWidget(m_qty, 1, Qt::AlignBottom);
    m_unit->setTextFormat(Qt::PlainText);
    m_unit->setAccessibleName(QStringLiteral("Unit"));
    m_unit->setMinimumHeight(40);
    m_unit->setStyleSheet(QStringLiteral("color: #283593; font-size: 15px;"));
    row->addWidget(m_unit, 1, Qt::AlignBottom);
    m_add->setProperty("raised", true);
    m_add->setAccessibleName(m_add->text());
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setMinimumSize(96, 40);
    row->addWidget(m_add, 0, Qt::AlignBottom);
    m_propose->setAccessibleName(m_propose->text());
    m_propose->setToolTip(QStringLiteral("Propose the lines today's production entries take by their recipes"));
    m_propose->setCursor(Qt::PointingHandCursor);
    m_propose->setMinimumHeight(40);
    m_propose->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid #3F51B5; color: #3F51B5; font-weight: bold;"
                       " padding: 0 14px; border-radius: 6px; background: white; }"
                       "QPushButton:hover, QPushButton:focus { background: #E8EAF6; }"));
    row->addWidget(m_propose, 0, Qt::AlignBottom);
    column->addWidget(entry);

    // Shown only while lines wait to be submitted.
    auto *pendingLayout = new QVBoxLayout(m_pendingSection);
    pendingLayout->setContentsMargins(0, 0, 0, 0);
    pendingLayout->setSpacing(10);
    pendingLayout->addWidget(boldLabel(QStringLiteral("Pending (Not Submitted):"), m_pendingSection));
    QFrame *pendingCard = makeCard(QStringLiteral("pendingCard"), m_pendingSection);
    auto *pendingCardLayout = new QVBoxLayout(pendingCard);
    pendingCardLayout->setContentsMargins(10, 10, 10, 10);
    m_pendingTable = lineTable(m_pendingModel, QStringLiteral("Pending (Not Submitted)"), pendingCard);
    // A pending line can be changed (Enter or a double click puts it back into the entry) or
    // dropped (Delete) before the submit.
    m_pendingTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pendingTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pendingTable->setToolTip(QStringLiteral("Enter: Change, Delete: Remove"));
    pendingCardLayout->addWidget(m_pendingTable);
    pendingLayout->addWidget(pendingCard);
    m_submit->setProperty("raised", true);
    m_submit->setAccessibleName(m_submit->text());
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setMinimumSize(140, 40);
    pendingLayout->addWidget(m_submit, 0, Qt::AlignLeft);
    column->addWidget(m_pendingSection);

    column->addWidget(boldLabel(QStringLiteral("Today’s Saved Ingredients:"), body));
    QFrame *savedCard = makeCard(QStringLiteral("savedCard"), body);
    auto *savedCardLayout = new QVBoxLayout(savedCard);
    savedCardLayout->setContentsMargins(10, 10, 10, 10);
    m_savedTable = lineTable(m_savedModel, QStringLiteral("Today’s Saved Ingredients"), savedCard);
    savedCardLayout->addWidget(m_savedTable);
    column->addWidget(savedCard);
    column->addStretch(1);

    connect(m_ingredient, &SuggestionField::picked, this, [this](int, const QString &name) { choose(name); });
    // What the field shows is what is booked: editing the text after a pick drops the pick.
    connect(m_ingredient->edit(), &QLineEdit::textEdited, this, [this] { forgetChoice(); });
    connect(m_add, &QPushButton::clicked, this, &IngredientsPage::_addPendingIngredient);
    connect(m_qty->edit(), &QLineEdit::returnPressed, this, &IngredientsPage::_addPendingIngredient);
    connect(m_submit, &QPushButton::clicked, this, &IngredientsPage::_finalSubmit);
    connect(m_propose, &QPushButton::clicked, this, &IngredientsPage::_proposeFromProduction);
    connect(m_pendingTable, &QTableView::activated, this,
            [this](const QModelIndex &index) { _changePendingLine(index.row()); });
    auto *drop = new QShortcut(QKeySequence::Delete, m_pendingTable);
    drop->setContext(Qt::WidgetShortcut);
    connect(drop, &QShortcut::activated, this, [this] {
        if (const QModelIndex current = m_pendingTable->currentIndex(); current.isValid())
            _dropPendingLine(current.row());
    });

    redraw();
    QTimer::singleShot(0, this, &IngredientsPage::_loadData);
    connect(ServerState::instance(), &ServerState::back, this, &IngredientsPage::_askAfterLoss);
}

void IngredientsPage::_loadData()
{
    Records materials;
    Records saved;
    try {
        materials = DBHelper::getMaterials();
        saved = DBHelper::getIngredientsByDate(m_screenDate);
    } catch (const DbError &) {
        // A failed load leaves both lists as they were.
        return;
    }
    m_materials = std::move(materials);
    m_saved = std::move(saved);
    m_ingredient->setItems(ingredientissue::materialNames(m_materials));
    m_savedModel->setRecords(m_saved);
    redraw();
}

void IngredientsPage::choose(const QString &name)
{
    m_chosenName = name;
    m_chosenUnit = ingredientissue::unitFor(m_materials, name);
    m_unit->setText(m_chosenUnit);
}

void IngredientsPage::forgetChoice()
{
    m_chosenName.clear();
    m_chosenUnit.clear();
    m_unit->clear();
}

void IngredientsPage::_addPendingIngredient()
{
    if (m_busy)
        return;
    // The lines of an issue whose answer was lost stay as they were sent until the server says
    // whether it stored them.
    if (m_key.unsure()) {
        notify(this, DbError::unreachableText);
        return;
    }
    const std::optional<ingredientissue::Line> line =
        ingredientissue::lineFromEntry(m_chosenName, m_chosenUnit, m_qty->text(), m_screenDate);
    if (line)
        m_pending.append(*line);
    else
        notify(this, QStringLiteral("Please enter valid ingredient and qty"));
    // Accepted or not, the entry starts again from an empty pick.
    m_ingredient->clear();
    forgetChoice();
    m_qty->setText(QString());
    redraw();
    m_ingredient->edit()->setFocus();
}

void IngredientsPage::_finalSubmit()
{
    if (m_busy || m_pending.isEmpty())
        return;
    // The lines as they stand now; only these leave the list afterwards, so nothing added
    // meanwhile could be dropped unwritten.
    const QList<ingredientissue::Line> lines = m_pending;
    // Refused at once while the server is away; the lines stay for when it is back.
    if (DBHelper::serverAway()) {
        notify(this, DbError::unreachableText);
        return;
    }
    // A line added after a try that was answered makes it another issue, with its own key.
    if (!m_key.unsure() && lines.size() != m_keyLines)
        m_key.forget();
    m_keyLines = lines.size();
    setBusy(true);
    QList<ingredientissue::Outcome> outcomes;
    std::optional<QString> failure;
    bool before = false;
    try {
        outcomes = IngredientStore::submit(lines, m_key.key());
        m_key.setUnsure(false);
    } catch (const DocumentKey::AlreadySaved &) {
        before = true;
    } catch (const DbError &e) {
        // The issue may or may not have reached a server that went away: it is asked by its key
        // once the server is back, and the lines stay here meanwhile.
        const bool lost = e.connectionLost() || DBHelper::serverAway();
        if (lost)
            m_key.setUnsure(true);
        failure = lost ? DbError::unreachableText : QStringLiteral("Failed: ") + e.text();
    }
    setBusy(false);

    if (failure) {
        // Nothing was written: the lines stay, and a later submit writes each of them once.
        notify(this, *failure);
        return;
    }
    if (before)
        notify(this, DocumentKey::savedBeforeText(QStringLiteral("ingredient issue")));
    for (qsizetype i = 0; i < lines.size() && i < outcomes.size(); ++i) {
        if (const std::optional<QString> text = ingredientissue::refusalText(lines.at(i), outcomes.at(i)))
            notify(this, *text);
    }
    takeSubmitted();
}

void IngredientsPage::takeSubmitted()
{
    m_pending.remove(0, std::min(m_keyLines, m_pending.size()));
    m_key.forget();
    m_keyLines = 0;
    redraw();
    _loadData();
}

void IngredientsPage::_askAfterLoss()
{
    if (m_busy)
        return;
    const std::optional<bool> saved = m_key.askAfterLoss();
    if (!saved)
        return;
    notify(this, DocumentKey::afterLossText(QStringLiteral("ingredient issue"), *saved));
    if (*saved)
        takeSubmitted();
}

void IngredientsPage::_proposeFromProduction()
{
    if (m_busy)
        return;
    // The lines of an issue whose answer was lost stay as they were sent (see above).
    if (m_key.unsure()) {
        notify(this, DbError::unreachableText);
        return;
    }
    const std::optional<QDate> day = dates::dayFromStored(m_screenDate);
    if (!day)
        return;
    recipe::Proposal proposal;
    QStringList withoutRecipe;
    try {
        proposal = RecipeStore::propose(*day, m_screenDate, &withoutRecipe);
    } catch (const DbError &e) {
        notify(this, QStringLiteral("Failed: ") + e.text());
        return;
    }
    // Added as pending lines only: nothing is booked until "Final Submit", under its usual checks.
    m_pending.append(proposal.lines);
    redraw();
    if (proposal.lines.isEmpty() && withoutRecipe.isEmpty() && proposal.notProposed.isEmpty())
        notify(this, QStringLiteral("No production entries today"));
    if (!withoutRecipe.isEmpty())
        notify(this, QStringLiteral("No recipe: ") + withoutRecipe.join(QStringLiteral(", ")));
    if (!proposal.notProposed.isEmpty())
        notify(this,
               QStringLiteral("Deleted materials not proposed: ") + proposal.notProposed.join(QStringLiteral(", ")));
}

void IngredientsPage::_changePendingLine(int row)
{
    if (m_busy || row < 0 || row >= m_pending.size())
        return;
    // The lines of an issue whose answer was lost stay as they were sent (see above).
    if (m_key.unsure()) {
        notify(this, DbError::unreachableText);
        return;
    }
    const ingredientissue::Line line = m_pending.takeAt(row);
    redraw();
    // The line's own material (name and unit) stays picked; only the quantity is typed again.
    m_ingredient->clear();
    m_ingredient->edit()->setText(line.itemName);
    m_chosenName = line.itemName;
    m_chosenUnit = line.unit;
    m_unit->setText(line.unit);
    m_qty->setText(recipe::qtyText(line.qty));
    m_qty->edit()->setFocus();
    m_qty->edit()->selectAll();
}

void IngredientsPage::_dropPendingLine(int row)
{
    if (m_busy || row < 0 || row >= m_pending.size())
        return;
    // The lines of an issue whose answer was lost stay as they were sent (see above).
    if (m_key.unsure()) {
        notify(this, DbError::unreachableText);
        return;
    }
    m_pending.removeAt(row);
    redraw();
    if (!m_pending.isEmpty())
        m_pendingTable->selectRow(std::min(row, int(m_pending.size()) - 1));
    else
        m_ingredient->edit()->setFocus();
}

void IngredientsPage::setBusy(bool busy)
{
    m_busy = busy;
    m_add->setEnabled(!busy);
    m_propose->setEnabled(!busy);
    m_submit->setEnabled(!busy);
}

void IngredientsPage::redraw()
{
    Records rows;
    rows.reserve(m_pending.size());
    for (const ingredientissue::Line &line : std::as_const(m_pending))
        rows << ingredientissue::toRecord(line);
    m_pendingModel->setRecords(std::move(rows));
    m_pendingSection->setVisible(!m_pending.isEmpty());
    fitToRows(m_pendingTable);
    fitToRows(m_savedTable);
}
