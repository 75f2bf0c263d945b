/*
 * Builds the invoice landing screen: a title bar above one centred button that opens a fresh
 * InvoiceEntryPage through the window's Navigator.
 */
#include "invoice_page.h"

#include "invoice_entry_page.h"
#include "widgets/navigator.h"
#include "widgets/title_bar.h"

#include <QPushButton>
#include <QVBoxLayout>

InvoicePage::InvoicePage(QWidget *parent)
    : QWidget(parent)
    , m_button(new QPushButton(QStringLiteral("Go to Invoice Entry Page"), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TitleBar(QStringLiteral("Invoice Page"), this, false, this));
    m_button->setProperty("raised", true);
    m_button->setMinimumSize(260, 48);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setDefault(true);
    m_button->setToolTip(QStringLiteral("New invoice (F2 or Ctrl+N)"));
    // Equal stretches above and below keep the button vertically centred at any window height.
    layout->addStretch(1);
    layout->addWidget(m_button, 0, Qt::AlignCenter);
    layout->addStretch(1);
    // Each press makes a new entry page; when no Navigator is found, the press does nothing.
    connect(m_button, &QPushButton::clicked, this, [this] {
        // Over the whole window, rail included; closing it shows this screen again.
        if (Navigator *nav = Navigator::of(this))
            nav->stack(new InvoiceEntryPage);
    });
}
