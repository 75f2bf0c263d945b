#pragma once

#include <QLabel>

class QTextLayout;

// A plain-text label that wraps where it must, inside a word or a long number too, and grows in
// height instead of pushing its neighbours: a 200-character name without blanks or a total of
// thirty digits stays inside its own part of a row. A plain QLabel only breaks between words, and
// asks for the whole text's width as its minimum.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(const QString &text = QString(), QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the text out in lines `width` pixels wide; gives the height taken.
    qreal layOut(QTextLayout &layout, qreal width) const;
    int marginsWidth() const;
    int marginsHeight() const;
};
