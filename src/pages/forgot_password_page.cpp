#include "forgot_password_page.h"

#include "widgets/placeholder_screen.h"

ForgotPasswordPage::ForgotPasswordPage(QWidget *parent)
    : QWidget(parent)
{
    buildPlaceholder(this, QStringLiteral("Forgot Password"), true);
}
