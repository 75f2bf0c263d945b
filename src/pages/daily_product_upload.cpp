#include "daily_product_upload.h"

#include "core/numtext.h"
#include "database/db_helper.h"
#include "database/server_watch.h"
#include "widgets/card.h"
#include "widgets/navigator.h"
#include "widgets/suggestion_field.h"
#include "widgets/title_bar.h"

#include "widgets/field_limits.h"
#include <QFrame>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

DailyProductUpload::DailyProductUpload(QWidget *parent)
    : QWidget(parent)
    , m_product(new SuggestionField(QStringLiteral("Product Name")))
    , m_quantity(new LabeledField(QStringLiteral("Quantity to Add")))
    , m_add(new QPushButton(QStringLiteral("Add Quantity")))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new TitleBar(QStringLiteral("Daily Product Upload"), this, false, this));

    auto *body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(body, 1);

    QFrame *card = makeCard(QStringLiteral("entryCard"), body);
    card->setFixedWidth(480);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addWidget(m_product);
    m_quantity->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    FieldLimits::apply(m_product->edit(), FieldLimits::kName);
    FieldLimits::apply(m_quantity->edit(), FieldLimits::kNumber);
    column->addWidget(m_quantity);
    column->addSpacing(20 - column->spacing());
    m_add->setProperty("raised", true);
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setMinimumHeight(42);
    column->addWidget(m_add, 0, Qt::AlignLeft);
    bodyLayout->addWidget(card, 0, Qt::AlignLeft | Qt::AlignTop);
    bodyLayout->addStretch(1);

    connect(m_add, &QPushButton::clicked, this, &DailyProductUpload::_addQuantity);
    connect(m_quantity->edit(), &QLineEdit::returnPressed, this, &DailyProductUpload::_addQuantity);

    QTimer::singleShot(0, this, &DailyProductUpload::_loadProductNames);
    connect(ServerState::instance(), &ServerState::back, this, &DailyProductUpload::_askAfterLoss);
}

void DailyProductUpload::_loadProductNames()
{
    try {
        // A product without a name cannot be picked by name: it is left out rather than letting
        // it fail the whole list, as the catalogue's own name list does.
        const Records rows = DBHelper::select(
            QStringLiteral("SELECT product_name FROM products WHERE product_name IS NOT NULL ORDER BY id"));
        QStringList names;
        for (const Record &row : rows)
            names << row.value(QStringLiteral("product_name")).toString();
        m_productNames = names;
    } catch (const DbError &) {
        // Without names there is nothing to offer; the screen stays usable.
        return;
    }
    m_product->setItems(m_productNames);
}

void DailyProductUpload::_addQuantity()
{
    if (m_busy)
        return;
    const QString name = m_product->pickedText().trimmed();
    const QString quantityText = m_quantity->text().trimmed();
    if (name.isEmpty() || quantityText.isEmpty())
        return;
    const std::optional<double> quantity = numtext::parseNumber(quantityText);
    if (!quantity || *quantity <= 0) {
        notify(this, QStringLiteral("Enter valid quantity"));
        return;
    }

    // Refused at once while the server is away; both fields keep their text for when it is back.
    if (DBHelper::serverAway()) {
        notify(this, DbError::unreachableText);
        return;
    }

    m_busy = true;
    m_add->setEnabled(false);
    std::optional<QString> failure;
    bool found = true;
    bool before = false;
    try {
        const std::optional<Record> product = DBHelper::getProductByName(name);
        if (!product) {
            found = false;
        } else {
            const qint64 id = product->value(QStringLiteral("id")).toLongLong();
            // The stock and its history row go in together, or not at all, with the entry's own
            // key: a try after a lost answer never adds the quantity twice.
            DbTransaction transaction;
            const QSqlDatabase db = DBHelper::database();
            DocumentKey::refuseIfSaved(db, m_key.key());
            DBHelper::updateProductQty(id, *quantity);
            DBHelper::insertHistory(id, *quantity);
            DocumentKey::claimOrRefuse(db, m_key.key(), DocumentKey::kProduction, id);
            transaction.commit();
            m_key.setUnsure(false);
        }
    } catch (const DocumentKey::AlreadySaved &) {
        before = true;
    } catch (const DbError &e) {
        // The entry may or may not have reached a server that went away: it is asked by its key
        // once the server is back, and the fields keep their text meanwhile.
        const bool lost = e.connectionLost() || DBHelper::serverAway();
        if (lost)
            m_key.setUnsure(true);
        failure = lost ? DbError::unreachableText : QStringLiteral("Failed: ") + e.text();
    }
    m_busy = false;
    m_add->setEnabled(true);

    if (failure || !found) {
        // Both fields keep their text so the operator can retry.
        notify(this, failure ? *failure : QStringLiteral("Product not found"));
        return;
    }
    notify(this, before ? DocumentKey::savedBeforeText(QStringLiteral("production entry"))
                        : QStringLiteral("Added ") + numtext::plain(*quantity) + QStringLiteral(" to ") + name);
    clearEntry();
}

void DailyProductUpload::clearEntry()
{
    m_product->clear();
    m_quantity->setText(QString());
    m_key.forget();
}

void DailyProductUpload::_askAfterLoss()
{
    if (m_busy)
        return;
    const std::optional<bool> saved = m_key.askAfterLoss();
    if (!saved)
        return;
    notify(this, DocumentKey::afterLossText(QStringLiteral("production entry"), *saved));
    if (*saved)
        clearEntry();
}
