#include "registration_page.h"

#include "widgets/placeholder_screen.h"

RegistrationPage::RegistrationPage(QWidget *parent)
    : QWidget(parent)
{
    buildPlaceholder(this, QStringLiteral("Create Account"), true);
}
