/*
 * Lists expenses in a searchable table and adds, edits and deletes them through DBHelper. m_all
 * keeps every expense as read, and m_shown holds the rows the search keeps; the model and both
 * action paths index m_shown by row and take the id from the record. RowActionsDelegate paints
 * edit and delete icons in each row, while two real tool buttons sit over the current row's icons.
 * placeRowActions moves those buttons on every scroll, resize or change of current row. One
 * ExpenseDialog at a time is built on the window; saving writes the row, closes the dialog and
 * reads the whole list again.
 */
#include "expenses_page.h"

#include "core/clock.h"
#include "core/dates.h"
#include "core/expense_rules.h"
#include "database/db_helper.h"
#include "widgets/accessible_table.h"
#include "widgets/card.h"
#include "widgets/date_pickers.h"
#include "widgets/field_limits.h"
#include "widgets/icon_font.h"
#include "widgets/labeled_field.h"
#include "widgets/leading_icon.h"
#include "widgets/navigator.h"
#include "widgets/padded_cell_delegate.h"
#include "widgets/record_table_model.h"
#include "widgets/row_actions.h"
#include "widgets/title_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

namespace {

// The length limit for the text inputs and the search box, then the one for the amount input.
constexpr int kTextLimit = 200;
constexpr int kNumberLimit = 32;

// Makes one of the two real row buttons, hidden until placeRowActions shows it over the current
// row. Its size matches the delegate's painted buttons so it covers one exactly. hover is its
// background colour on hover and focus.
QToolButton *rowButton(const QString &icon, const QColor &colour, const QString &name, const QString &hover,
                       QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(IconFont::icon(icon, colour, 20));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(RowActionsDelegate::kButtonSize, RowActionsDelegate::kButtonSize);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 16px; background: transparent; }"
                                         "QToolButton:hover, QToolButton:focus { background: %1; }")
                              .arg(hover));
    button->hide();
    return button;
}

// Adds a labelled input with its length limit to layout and returns the input so the dialog can
// keep it.
QLineEdit *dialogInput(const QString &label, int maxLength, QVBoxLayout *layout, QWidget *parent)
{
    auto *field = new LabeledField(label, parent);
    FieldLimits::apply(field->edit(), maxLength);
    layout->addWidget(field);
    return field->edit();
}

} // namespace

// ---------------------------------------------------------------------------------------------

ExpenseDialog::ExpenseDialog(const QString &title, const QString &saveLabel, QWidget *window)
    : WindowDialog(title, window)
    , m_date(new QLabel(card()))
    , m_calendar(new QToolButton(card()))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), card()))
    , m_save(new QPushButton(saveLabel, card()))
{
    // Builds the four inputs, the date line with its calendar button, and Cancel and Save. The
    // page fills the inputs, connects Save and the calendar, and reads the inputs back on save.
    setObjectName(QStringLiteral("expenseDialog"));
    QVBoxLayout *layout = cardLayout();

    auto *fields = new QVBoxLayout;
    fields->setSpacing(10);
    // Type, by and reference take up to 200 characters; the amount takes up to 32.
    m_type = dialogInput(QStringLiteral("Expense Type"), kTextLimit, fields, card());
    m_by = dialogInput(QStringLiteral("Expense By"), kTextLimit, fields, card());
    m_amount = dialogInput(QStringLiteral("Amount"), kNumberLimit, fields, card());
    // A numeric hint only: any characters are accepted and unreadable text saves as 0.
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_reference = dialogInput(QStringLiteral("Reference No."), kTextLimit, fields, card());
    layout->addLayout(fields);

    auto *dateRow = new QHBoxLayout;
    m_date->setTextFormat(Qt::PlainText);
    m_date->setStyleSheet(QStringLiteral("font-size: 15px; color: #212121;"));
    dateRow->addWidget(m_date, 1);
    m_calendar->setIcon(IconFont::icon(QStringLiteral("calendar_today"), QColor(0x3F, 0x51, 0xB5), 22));
    m_calendar->setIconSize(QSize(22, 22));
    m_calendar->setFixedSize(40, 40);
    m_calendar->setCursor(Qt::PointingHandCursor);
    m_calendar->setToolTip(QStringLiteral("Select Expense Date"));
    m_calendar->setAccessibleName(QStringLiteral("Select Expense Date"));
    m_calendar->setFocusPolicy(Qt::StrongFocus);
    m_calendar->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 20px; }"
                                             "QToolButton:hover, QToolButton:focus { background: #E8EAF6; }"));
    dateRow->addWidget(m_calendar);
    layout->addLayout(dateRow);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel->setAccessibleName(m_cancel->text());
    m_save->setAccessibleName(m_save->text());
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setMinimumHeight(36);
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { border: none; color: #3F51B5; font-weight: bold;"
                                           " padding: 8px 16px; border-radius: 6px; }"
                                           "QPushButton:hover, QPushButton:focus { background: #E8EAF6; }"));
    m_save->setProperty("raised", true);
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setMinimumHeight(36);
    m_save->setMinimumWidth(96);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    card()->setFixedWidth(360);
    // Tab runs through the four inputs, then the calendar, Cancel and Save.
    setTabChain({m_type, m_by, m_amount, m_reference, m_calendar, m_cancel, m_save});

    // Cancel only raises cancelled; the page decides how the dialog closes.
    connect(m_cancel, &QPushButton::clicked, this, &ExpenseDialog::cancelled);
    // Enter in any input saves, as the default button of a dialog would.
    for (QLineEdit *input : {m_type, m_by, m_amount, m_reference})
        connect(input, &QLineEdit::returnPressed, m_save, &QPushButton::click);
}

QString ExpenseDialog::dateLine() const
{
    // Returns the date line exactly as last set, prefix included.
    return m_date->text();
}

void ExpenseDialog::setDateLine(const QString &text)
{
    // The accessible name is kept equal to the text so a screen reader reads the chosen date.
    m_date->setText(text);
    m_date->setAccessibleName(text);
}

// ---------------------------------------------------------------------------------------------

QRect ExpensesPage::editButtonRect(const QRect &cell)
{
    // The same rectangle RowActionsDelegate paints the edit icon in, so the real button and the
    // accessible entry land on the painted pencil.
    return RowActionsDelegate::editRect(cell);
}

QRect ExpensesPage::deleteButtonRect(const QRect &cell)
{
    // Likewise for the painted bin.
    return RowActionsDelegate::deleteRect(cell);
}

// Builds the search row, then the table with its action delegate and real row buttons. It connects
// everything that can move the current row's action cell and reads the list once.
ExpensesPage::ExpensesPage(QWidget *parent)
    : QWidget(parent)
    , m_search(new QLineEdit(this))
    , m_add(new QPushButton(QStringLiteral("Add Expense"), this))
    , m_table(new QTableView(this))
{
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // The page's IdColumn, TypeColumn and ActionsColumn name positions in this list, so its order
    // must match them. expenses::amountCell draws Amount from the raw value, and Actions has no
    // text because its delegate paints the buttons.
    m_model = new RecordTableModel(
        {RecordTableModel::field(QStringLiteral("ID"), QStringLiteral("id")),
         RecordTableModel::field(QStringLiteral("Type"), QStringLiteral("expense_type")),
         RecordTableModel::field(QStringLiteral("By"), QStringLiteral("expense_by")),
         {QStringLiteral("Amount"),
          [](const Record &r) { return expenses::amountCell(r.value(QStringLiteral("amount"))); }, right},
         RecordTableModel::field(QStringLiteral("Reference No"), QStringLiteral("reference_no")),
         RecordTableModel::field(QStringLiteral("Expense Date"), QStringLiteral("expense_date")),
         {QStringLiteral("Actions"), [](const Record &) { return QString(); }, Qt::AlignCenter}},
        this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(new TitleBar(QStringLiteral("Expenses"), this, false, this));

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(4, 0, 4, 0);
    searchRow->setSpacing(16);
    const QString searchLabel = QStringLiteral("Search by type, person, or ref no.");
    m_search->setPlaceholderText(searchLabel);
    m_search->setAccessibleName(searchLabel);
    FieldLimits::apply(m_search, kTextLimit);
    m_search->setClearButtonEnabled(false);
    addLeadingIcon(m_search, QStringLiteral("search"), QColor(0x61, 0x61, 0x61), 22);
    m_search->setMinimumHeight(44);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #9E9E9E; border-radius: 6px;"
                                           " padding: 0 8px; background: white; font-size: 15px; }"
                                           "QLineEdit:focus { border: 2px solid #3F51B5; }"));
    searchRow->addWidget(m_search, 1);
    m_add->setProperty("raised", true);
    m_add->setIcon(IconFont::icon(QStringLiteral("add"), Qt::white, 20));
    m_add->setIconSize(QSize(20, 20));
    m_add->setMinimumHeight(44);
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setAccessibleName(QStringLiteral("Add Expense"));
    searchRow->addWidget(m_add);
    layout->addLayout(searchRow);

    QFrame *card = makeCard(QStringLiteral("expensesCard"), this);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 12, 12, 12);
    cardLayout->addWidget(m_table);
    auto *cardRow = new QHBoxLayout;
    cardRow->setContentsMargins(4, 0, 4, 8);
    cardRow->addWidget(card);
    layout->addLayout(cardRow, 1);

    m_table->setObjectName(QStringLiteral("expenseTable"));
    m_table->setAccessibleName(QStringLiteral("Expenses"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new PaddedCellDelegate(12, m_table));
    // The current row's buttons are real ones laid over its cell (for the keyboard and screen
    // readers), so the painted ones leave that row to them.
    auto *actions = new RowActionsDelegate(
        [this](int row) { _showExpenseDialog(m_shown.value(row)); },
        [this](int row) { _deleteExpense(m_shown.value(row).value(QStringLiteral("id")).toLongLong()); }, m_table);
    // The delegate skips the row the real buttons cover, and paints every row while they are
    // hidden.
    actions->setCoveredRow([this] { return m_editRow->isVisible() ? currentRow() : -1; });
    m_table->setItemDelegateForColumn(ActionsColumn, actions);
    m_table->setMouseTracking(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the current row's buttons; arrows move within it.
    m_table->setTabKeyNavigation(false);
    m_table->setAlternatingRowColors(true);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(46);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView *header = m_table->horizontalHeader();
    header->setHighlightSections(false);
    header->setMinimumHeight(44);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // One starting width for each of the seven columns. After that, Type stretches to fill the
    // row, and the others stay resizable by the user down to 60 pixels.
    const int widths[] = {70, 180, 150, 130, 160, 140, 110};
    for (int c = 0; c < int(std::size(widths)); ++c)
        m_table->setColumnWidth(c, widths[c]);
    header->setSectionResizeMode(TypeColumn, QHeaderView::Stretch);
    header->setMinimumSectionSize(60);
    m_table->setStyleSheet(QStringLiteral(
        "QTableView#expenseTable { background: white; alternate-background-color: #F5F6FC; font-size: 14px;"
        " selection-background-color: #E3E6F8; selection-color: #1A1A1A; }"
        "QTableView#expenseTable QHeaderView::section { background: #E8EAF6; color: #1A237E; font-weight: bold;"
        " font-size: 14px; border: none; border-bottom: 1px solid #C5CAE9; padding: 0 12px; }"));

    // The current row's real buttons, laid over its painted ones.
    m_editRow = rowButton(QStringLiteral("edit"), RowActionsDelegate::editColour(), QStringLiteral("Edit"),
                          QStringLiteral("#E3F2FD"), m_table->viewport());
    m_deleteRow = rowButton(QStringLiteral("delete"), RowActionsDelegate::deleteColour(), QStringLiteral("Delete"),
                            QStringLiteral("#FDECEA"), m_table->viewport());
    QWidget::setTabOrder(m_search, m_add);
    QWidget::setTabOrder(m_add, m_table);
    QWidget::setTabOrder(m_table, m_editRow);
    QWidget::setTabOrder(m_editRow, m_deleteRow);
    for (QToolButton *b : {m_editRow, m_deleteRow})
        b->installEventFilter(this);
    // The real buttons act on the current row; with no current row they do nothing.
    connect(m_editRow, &QToolButton::clicked, this, [this] {
        if (currentRow() >= 0)
            _showExpenseDialog(m_shown.value(currentRow()));
    });
    connect(m_deleteRow, &QToolButton::clicked, this, [this] {
        if (currentRow() >= 0)
            _deleteExpense(m_shown.value(currentRow()).value(QStringLiteral("id")).toLongLong());
    });
    // A screen reader finds a pencil and a bin in every row: the current row's real buttons, and
    // the painted ones elsewhere, with the click's action.
    AccessibleTable::Options accessible;
    accessible.painted = {
        {ActionsColumn, QStringLiteral("Edit"), &ExpensesPage::editButtonRect,
         [this](int row) { _showExpenseDialog(m_shown.value(row)); }},
        {ActionsColumn, QStringLiteral("Delete"), &ExpensesPage::deleteButtonRect,
         [this](int row) { _deleteExpense(m_shown.value(row).value(QStringLiteral("id")).toLongLong()); }},
    };
    // Only the current row's action cell reports the real buttons; every other cell relies on the
    // painted entries above.
    accessible.laidOver = [this](int row, int column) {
        return column == ActionsColumn && row == currentRow() ? QList<QWidget *>{m_editRow, m_deleteRow}
                                                              : QList<QWidget *>{};
    };
    // Activation from a screen reader opens the row for editing.
    accessible.activate = [this](int row) { _showExpenseDialog(m_shown.value(row)); };
    AccessibleTable::install(m_table, accessible);
    // Every change that can move the current row's action cell repositions the real buttons: a new
    // current row, scrolling either way, a column resized, or the header laid out again.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { placeRowActions(); });
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeRowActions(); });
    connect(m_table->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeRowActions(); });
    connect(header, &QHeaderView::sectionResized, this, [this] { placeRowActions(); });
    connect(header, &QHeaderView::geometriesChanged, this, [this] { placeRowActions(); });
    // Viewport resizes reach placeRowActions through eventFilter for the same reason.
    m_table->viewport()->installEventFilter(this);
    // Enter or a double click on a row opens it for editing.
    connect(m_table, &QTableView::activated, this, [this](const QModelIndex &index) {
        // Activation on the action cell is left to the buttons there.
        if (index.isValid() && index.column() != ActionsColumn)
            _showExpenseDialog(m_shown.value(index.row()));
    });

    // Any change of the text filters: typed, pasted, cleared, or set by a screen reader.
    connect(m_search, &QLineEdit::textChanged, this, &ExpensesPage::_filterExpenses);
    // With no expense passed, the dialog opens empty to add one.
    connect(m_add, &QPushButton::clicked, this, [this] { _showExpenseDialog(); });

    _loadExpenses();
}

ExpensesPage::~ExpensesPage()
{
    // The dialog lives on the window, not on the screen.
    delete m_dialog.data();
}

int ExpensesPage::currentRow() const
{
    const QModelIndex current = m_table->currentIndex();
    // Returns -1 when there is no valid current index or its row lies past m_shown, so callers may
    // index m_shown with any result of 0 or more.
    return current.isValid() && current.row() < m_shown.size() ? current.row() : -1;
}

void ExpensesPage::placeRowActions()
{
    // Without a current row both real buttons are hidden. Otherwise they move onto that row's
    // painted icons and are described with its id, as in "Expense 42". The viewport is repainted
    // so the delegate leaves the covered row unpainted.
    const int row = currentRow();
    if (row < 0) {
        m_editRow->hide();
        m_deleteRow->hide();
        return;
    }
    const QRect cell = m_table->visualRect(m_model->index(row, ActionsColumn));
    m_editRow->move(editButtonRect(cell).topLeft());
    m_deleteRow->move(deleteButtonRect(cell).topLeft());
    const QString described = QStringLiteral("Expense %1").arg(textOf(m_shown.at(row), QStringLiteral("id")));
    m_editRow->setAccessibleDescription(described);
    m_deleteRow->setAccessibleDescription(described);
    m_editRow->show();
    m_deleteRow->show();
    m_table->viewport()->update();
}

bool ExpensesPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        placeRowActions();
    // A row button reached by Tab brings its row into view.
    if ((watched == m_editRow || watched == m_deleteRow) && event->type() == QEvent::FocusIn)
        m_table->scrollTo(m_table->currentIndex());
    // The base result is returned, so the watched widgets still receive every event.
    return QWidget::eventFilter(watched, event);
}

void ExpensesPage::showRows(Records rows)
{
    // Example: with 5 rows and row 4 current, a delete leaves 4 rows, and clamp(4, 0, 3) makes row
    // 3 current. With no current row, keepRow is -1, so the first row becomes current.
    const int keepRow = currentRow();
    m_shown = std::move(rows);
    m_model->setRecords(m_shown);
    if (!m_shown.isEmpty()) {
        // The row under the keyboard stays where it was (the next one after a delete).
        const int row = std::clamp(keepRow, 0, int(m_shown.size()) - 1);
        // NoUpdate moves only the current index and leaves the selection as it is.
        m_table->selectionModel()->setCurrentIndex(m_model->index(row, IdColumn), QItemSelectionModel::NoUpdate);
    }
    placeRowActions();
}

void ExpensesPage::_loadExpenses()
{
    Records rows;
    try {
        rows = DBHelper::getExpenses();
    } catch (const DbError &) {
        return; // the list stays as it was
    }
    // m_all keeps the full list for later searches to filter.
    m_all = rows;
    // Every expense shows again; the search applies at its next edit.
    showRows(std::move(rows));
}

void ExpensesPage::_filterExpenses(const QString &text)
{
    // Each search filters the full list, so deleting characters widens the result just as typing
    // narrows it.
    showRows(expenses::filter(m_all, text));
}

void ExpensesPage::_showExpenseDialog(std::optional<Record> expense)
{
    if (m_dialog)
        return; // one dialog at a time
    // The keyboard goes back here when the dialog closes (taken before "Add Expense" is disabled).
    QWidget *opener = QApplication::focusWidget();
    const QDate today = Clock::now().date();
    // Cleared first so an Add that follows an Edit cannot update the expense edited before.
    m_editing.reset();
    // The dialog is built on the window, not on this page, which is why the destructor deletes it.
    auto *dialog = new ExpenseDialog(expense ? QStringLiteral("Edit Expense") : QStringLiteral("Add Expense"),
                                     expense ? QStringLiteral("Update") : QStringLiteral("Add"), window());
    m_dialog = dialog;
    if (expense) {
        // The id kept here decides, on save, between an update and an insert.
        m_editing = expense->value(QStringLiteral("id")).toLongLong();
        dialog->typeInput()->setText(textOf(*expense, QStringLiteral("expense_type")));
        dialog->byInput()->setText(textOf(*expense, QStringLiteral("expense_by")));
        dialog->amountInput()->setText(expenses::amountInput(expense->value(QStringLiteral("amount"))));
        dialog->referenceInput()->setText(textOf(*expense, QStringLiteral("reference_no")));
        // The stored date becomes the dialog's day through expenses::dialogDay, which is given
        // today as well.
        m_chosenDay = expenses::dialogDay(expense->value(QStringLiteral("expense_date")), today);
    } else {
        m_chosenDay = today;
    }
    dialog->setDateLine(QStringLiteral("Expense Date: ") + dates::formatDay(m_chosenDay));
    connect(dialog, &ExpenseDialog::cancelled, this, &ExpensesPage::closeDialog);
    connect(dialog->saveButton(), &QPushButton::clicked, this, &ExpensesPage::_saveExpense);
    connect(dialog->calendarButton(), &QToolButton::clicked, this, &ExpensesPage::_pickExpenseDate);
    // Nothing behind the dialog can start a second one while it is open.
    m_add->setEnabled(false);
    // The dialog is given opener, the widget that had focus before Add Expense was disabled.
    dialog->open(opener);
}

void ExpensesPage::closeDialog()
{
    // Closes and frees the open dialog; without one it does nothing.
    ExpenseDialog *dialog = m_dialog;
    if (!dialog)
        return;
    // Cleared before finish, so a second call made meanwhile finds no dialog and returns.
    m_dialog = nullptr;
    m_add->setEnabled(true);
    dialog->finish(m_table);
    // deleteLater, not delete, because this runs from the dialog's own cancelled signal or its
    // Save button's click, and the dialog must outlive that call.
    dialog->deleteLater();
}

void ExpensesPage::_pickExpenseDate()
{
    // Once the dialog is gone there is no date to pick.
    if (!m_dialog)
        return;
    QToolButton *button = m_dialog->calendarButton();
    // Disabled while its picker is open, so that a second press cannot open another. The picker
    // belongs to the expense dialog: closing that closes it too, and the answer is then dropped.
    button->setEnabled(false);
    // Any day from 1 January 2000 to 1 January 2100 can be picked, and the picker opens on the day
    // already chosen.
    DatePicker::open(m_dialog,
                     {QDate(2000, 1, 1), QDate(2100, 1, 1), m_chosenDay, QStringLiteral("Select Expense Date")},
                     [this, button](const std::optional<QDate> &day) {
                         button->setEnabled(true);
                         button->setFocus();
                         // A cancelled picker keeps the date, and an answer that arrives after the
                         // dialog has closed is dropped.
                         if (!day || !m_dialog)
                             return;
                         m_chosenDay = *day;
                         m_dialog->setDateLine(QStringLiteral("Expense Date: ") + dates::formatDay(m_chosenDay));
                     });
}

void ExpensesPage::_saveExpense()
{
    ExpenseDialog *dialog = m_dialog;
    // One write per opening: a second press (or Enter) while or after saving stores nothing more.
    if (!dialog || !dialog->saveButton()->isEnabled())
        return;
    dialog->saveButton()->setEnabled(false);
    // expenses::record builds the stored values from the raw input texts, the chosen day and
    // today's date.
    const Values values =
        expenses::record(dialog->typeInput()->text(), dialog->byInput()->text(), dialog->amountInput()->text(),
                         dialog->referenceInput()->text(), m_chosenDay, Clock::now().date());
    try {
        // When m_editing is set, the row with that id is updated; otherwise a new row is inserted.
        if (m_editing)
            DBHelper::updateExpense(*m_editing, values);
        else
            DBHelper::insertExpense(values);
    } catch (const DbError &error) {
        // The dialog stays open with its inputs so that the operator can try again.
        dialog->saveButton()->setEnabled(true);
        notify(this, QStringLiteral("Failed: ") + error.text());
        return;
    }
    // On success the dialog closes first, then the list is read again so the saved row shows.
    closeDialog();
    _loadExpenses();
}

// Deletes the expense with this id and reads the list again; showRows then keeps the keyboard on
// the row that slides into its place.
void ExpensesPage::_deleteExpense(qint64 id)
{
    try {
        DBHelper::deleteExpense(id);
    } catch (const DbError &) {
        return; // the list stays as it was
    }
    _loadExpenses();
}
