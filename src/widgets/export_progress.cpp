/*
 * Shows export progress in a strip that stays hidden until begin(). The strip holds a label, a
 * thin progress bar and a Cancel button whose click is forwarded as cancelRequested. begin() shows
 * a busy bar, setProgress() switches the bar to thousandths and writes the row counts, and end()
 * hides the strip. After each change the label text is copied into the bar's accessible
 * description so screen readers announce it.
 */
#include "export_progress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>

ExportProgress::ExportProgress(QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
    , m_bar(new QProgressBar(this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("exportProgress"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(12);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setStyleSheet(QStringLiteral("color: #303F9F; font-size: 14px;"));
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    m_bar->setAccessibleName(QStringLiteral("Export progress"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    m_cancel->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_label);
    layout->addWidget(m_bar, 1);
    layout->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, &ExportProgress::cancelRequested);
    hide();
}

void ExportProgress::begin()
{
    // A 0..0 range makes the bar run its busy animation until the first counts arrive.
    m_bar->setRange(0, 0);
    m_label->setText(QStringLiteral("Preparing export…"));
    m_bar->setAccessibleDescription(m_label->text());
    show();
}

void ExportProgress::setProgress(qint64 written, qint64 total)
{
    const QLocale en(QLocale::English);
    // The bar counts in thousandths: a million rows do not fit its int range comfortably.
    m_bar->setRange(0, 1000);
    // For example, 250 of 1,000 rows gives 250 thousandths. A zero or negative total shows an
    // empty bar rather than dividing by zero. The product is computed in qint64, so large counts
    // do not overflow before the division.
    m_bar->setValue(total > 0 ? int(written * 1000 / total) : 0);
    // The English locale groups digits, so counts read as "1,234".
    m_label->setText(QStringLiteral("Exporting: %1 of %2 rows written").arg(en.toString(written), en.toString(total)));
    m_bar->setAccessibleDescription(m_label->text());
}

void ExportProgress::end()
{
    hide();
}

QString ExportProgress::text() const
{
    return m_label->text();
}
