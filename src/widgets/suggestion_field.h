#pragma once

#include "labeled_field.h"

#include <QList>
#include <QListView>
#include <QPointer>
#include <QStringList>

class QStringListModel;

// A labelled text field that offers, while the operator types, the loaded names whose lower-case
// form contains the lower-case text (an empty field offers every name unless told to offer
// nothing), in the loaded order.
// The item used is the one last picked from the list: typing a name alone picks nothing, and
// editing the text after a pick drops the pick, so what is shown is never a different item from
// the one that will be used.
//
// The list floats over the window below the field. Down/Up move through it (Down also opens it),
// Enter picks the highlighted name, Escape closes it; a click picks as well.
class SuggestionField : public LabeledField {
    Q_OBJECT
public:
    explicit SuggestionField(const QString &label, QWidget *parent = nullptr);
    ~SuggestionField() override;

    // Replaces the names offered; drops the current pick.
    void setItems(const QStringList &names);

    // Whether an empty field offers every name (the default) or nothing at all.
    void setEmptyOffersAll(bool all);
    bool emptyOffersAll() const { return m_emptyOffersAll; }
    const QStringList &items() const { return m_names; }

    // Position in items() of the last pick, or -1.
    int pickedIndex() const { return m_picked; }
    // The picked name as loaded, or empty text when nothing is picked.
    QString pickedText() const;

    // Empties the field and drops the pick.
    void clear();

    // The names offered for the current text, in order (what the list holds when open).
    QStringList offered() const;
    bool isListOpen() const;
    QListView *listView() const { return m_list; }

signals:
    void picked(int index, const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refilter();
    void openList();
    void closeList();
    void placeList();
    void moveHighlight(int step);
    void pickRow(int row);

    QStringList m_names;
    QList<int> m_matches; // positions in m_names of the rows on offer
    int m_picked = -1;
    bool m_emptyOffersAll = true;
    QPointer<QListView> m_list;
    QStringListModel *m_model;
    QPointer<QWidget> m_host; // the window the list floats in
};
