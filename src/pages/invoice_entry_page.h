#pragma once

#include "core/bill.h"
#include "core/record.h"
#include "database/document_key.h"

#include <QStringList>
#include <QWidget>
#include <optional>

class Background;
class ChangeWatch;
class FloatingList;
class QCloseEvent;
class QKeyEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The counter: one bill built line by line from the catalogue, then saved with its stock
// deduction and printed. Keyboard first: type, arrows, Enter, quantity, Enter.
class InvoiceEntryPage : public QWidget {
    Q_OBJECT
public:
    explicit InvoiceEntryPage(QWidget *parent = nullptr);
    ~InvoiceEntryPage() override;

    QLineEdit *productInput() const { return m_product; }
    QLineEdit *qtyInput() const { return m_qty; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *submitButton() const { return m_submitButton; }
    QLabel *totalLabel() const { return m_total; }
    QLabel *emptyLabel() const { return m_empty; }
    // The floating suggestion list; visible only while it is shown and has rows.
    QListView *suggestionList() const { return m_options; }
    bool optionsShown() const { return m_optionsShown; }
    const QStringList &matches() const { return m_matches; }
    int highlight() const { return m_highlight; }
    const bill::Bill &currentBill() const { return m_bill; }
    // Re-reads the catalogue when another counter changes a product (on a server).
    const ChangeWatch *changeWatch() const { return m_live; }
    // The widget showing line `index` (title, detail and amount labels, and its remove button).
    QWidget *lineWidget(int index) const { return m_lineWidgets.value(index); }
    // The notice naming the invoice that is saved but not yet printed (hidden otherwise), and
    // its button that puts that invoice aside for the next bill.
    QLabel *savedNotice() const { return m_savedText; }
    QPushButton *newBillButton() const { return m_newBill; }
    // The number of the invoice on the screen that is saved but not printed, or empty text.
    QString savedUnprintedNo() const { return m_savedUnprinted ? m_savedUnprinted->first : QString(); }
    // The key the bill on the screen is saved under (made at its first save try; empty before).
    QString billKey() const { return m_key.current(); }
    // Whether the last save of this bill lost its answer and the server has not been asked yet.
    bool saveUnsure() const { return m_key.unsure(); }
    // Told once the server is back and has been asked about a bill whose save lost its answer.
    static QString savedAfterLossText(const QString &invoiceNo);
    static QString notSavedAfterLossText();
    static QString savedBeforeText(const QString &invoiceNo);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Closed by the operator (Esc, the back arrow, the window): a bill with lines is only
    // discarded when the operator says so.
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void _loadProducts();
    void _loadUser();
    void _updateOptions(const QString &text);
    void _showOptions();
    void _hideOptions();
    void _selectOption(const QString &name);
    void _addItem();
    void _removeItem(int index);
    void _toast(const QString &text);
    void _submit();
    // Once the server is back: asks it whether the bill whose answer was lost is stored.
    void _askAfterLoss();

private:
    void readLive();
    void takeLive(Records rows);
    void _handleKeyPress(QKeyEvent *event);
    // Ctrl+Enter, Escape and Ctrl+F at the counter, and the tooltips that tell them.
    void installCounterKeys();
    std::optional<Record> _findProductByName(const QString &name) const;
    // Throws when the bill cannot be laid out; a cancelled dialog is not a failure.
    void _printInvoice(const QString &invoiceNo, const QString &dateText);

    QWidget *buildCard();
    void appendLineWidget(const bill::Line &line);
    void clearBill();
    // After a save whose print failed: the bill on the screen is that invoice, no longer editable.
    void holdSavedUnprinted(const QString &invoiceNo, const QString &dateText);
    // Puts the saved, unprinted invoice aside (it stays saved) and empties the screen for the next
    // bill, with a notification naming it.
    void startNextBill();
    void refreshTotal();
    void placeOptions();
    // A saved bill: the receipt is printed (or the bill held as saved but unprinted when that
    // fails) and the screen made ready for the next bill.
    void printSaved(const QString &invoiceNo, const QString &dateText);
    // While a save's answer is lost, the bill stays as it was sent: that is the bill the server
    // may hold. Says so and answers true then.
    bool refuseWhileUnsure();

    QLineEdit *m_product = nullptr;
    QLineEdit *m_qty = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_submitButton = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_empty = nullptr;
    QStackedWidget *m_linesStack = nullptr;
    QVBoxLayout *m_linesLayout = nullptr;
    QList<QWidget *> m_lineWidgets;

    QWidget *m_card = nullptr;
    FloatingList *m_optionsHost = nullptr;
    QListView *m_options = nullptr;
    QFrame *m_savedBanner = nullptr;
    QLabel *m_savedText = nullptr;
    QPushButton *m_newBill = nullptr;
    bool m_optionsShown = false;

    bill::Catalogue m_catalogue;
    Background *m_reads = nullptr;
    ChangeWatch *m_live = nullptr;
    std::optional<Record> m_profile;
    bill::Bill m_bill;
    QStringList m_matches;
    int m_highlight = -1;
    // From the "Submit & Print" press until the save and its print dialog have finished.
    bool m_saving = false;
    // A bill saved whose print failed: "Submit & Print" then prints it again instead of saving it
    // a second time, and its lines can no longer be changed: a line added starts the next bill.
    std::optional<QPair<QString, QString>> m_savedUnprinted;
    // The bill's own key, kept through every save try until it is saved or cleared.
    DocumentKey::Held m_key;
};
