#pragma once

#include <QWidget>

class QVBoxLayout;

// The two-part sign-in layout: the banner on a dark blue-green gradient at the left (2 parts)
// and a centred white card at the right (3 parts). Screens fill cardLayout().
class AuthBackdrop : public QWidget {
    Q_OBJECT
public:
    AuthBackdrop(int cardWidth, bool gradientBehindCard, QWidget *parent = nullptr);
    QWidget *card() const { return m_card; }
    QVBoxLayout *cardLayout() const { return m_cardLayout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_card;
    QVBoxLayout *m_cardLayout;
    bool m_gradientBehindCard;
};
