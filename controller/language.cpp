// Interface language: the controller's view of the translation service, which
// it was built with and does not own.
#include "controller/launchercontroller.h"
#include "services/languageservice.h"

QString LauncherController::language() const
{
    return m_language ? m_language->language() : QStringLiteral("zh-CN");
}

void LauncherController::setLanguage(const QString &code)
{
    if (!m_language)
        return;
    if (!m_language->setLanguage(code)) {
        setErrorText(m_language->lastError());
        return;
    }
    // The applied pack names itself, so the confirmation reads in the new language.
    m_statusText = QStringLiteral("界面语言已切换为 %1").arg(m_language->text(QStringLiteral("__language_name__")));
    emit stateChanged();
}
