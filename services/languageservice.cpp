#include "services/languageservice.h"

LanguageService::LanguageService(QObject *parent)
    : QObject(parent)
{
}
