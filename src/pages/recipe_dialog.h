#pragma once

#include "core/recipe.h"
#include "widgets/window_dialog.h"

#include <QList>
#include <QStyledItemDelegate>
#include <optional>

class LabeledField;
class QLabel;
class QPushButton;
class QTableView;
class RecordTableModel;
class SuggestionField;

// A product's recipe, edited over the catalogue: what one unit of the product takes of each
// material. A material is picked from the list (name and unit), its quantity typed and added;
// adding a material already in the recipe replaces its quantity. Delete (or "Remove") drops the
// current line. "Save" writes the whole recipe at once; "Cancel", Escape or a click beside the
// card leaves it as stored.
class RecipeDialog : public WindowDialog {
    Q_OBJECT
public:
    // Opens the recipe of `product` (shown as `productName`) over the window of `opener`, which
    // has the keyboard again when it closes. It deletes itself once closed.
    static RecipeDialog *openFor(QWidget *opener, qint64 product, const QString &productName);

    qint64 product() const { return m_product; }
    // The lines as they stand in the dialog.
    const QList<recipe::Line> &lines() const { return m_lines; }

    SuggestionField *materialField() const { return m_material; }
    LabeledField *qtyField() const { return m_qty; }
    QPushButton *addButton() const { return m_add; }
    QTableView *table() const { return m_table; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

signals:
    void saved();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void _addLine();
    void _removeLine();
    void _save();

private:
    RecipeDialog(qint64 product, const QString &productName, QWidget *window);
    // Reads the recipe and the materials; false (and said) when they cannot be read.
    bool load();
    void redraw();

    const qint64 m_product;
    QList<recipe::Material> m_materials; // in the order the field offers them
    QList<recipe::Line> m_lines;
    // What each line's material showed as when read (kept for deleted materials).
    QList<std::optional<recipe::Material>> m_shown;

    SuggestionField *m_material;
    LabeledField *m_qty;
    QLabel *m_unit;
    QPushButton *m_add;
    QTableView *m_table;
    RecordTableModel *m_model;
    QPushButton *m_remove;
    QPushButton *m_cancel;
    QPushButton *m_save;
};

// The "Recipe" cell of the catalogue: a text button painted in every row, a click on it reported
// by row (the keyboard and screen readers reach it through the table; see AccessibleTable).
class RecipeButtonDelegate : public QStyledItemDelegate {
public:
    RecipeButtonDelegate(std::function<void(int row)> onClick, QObject *parent);

    // Where the button sits inside its cell.
    static QRect buttonRect(const QRect &cell);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    std::function<void(int)> m_onClick;
};
