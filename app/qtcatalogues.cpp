/*
 * Swaps the application's Qt translators for those of one language. Each call to apply() first
 * takes out what the last one installed, then looks for each catalogue folder by folder; the
 * translators stay owned here for as long as they are installed.
 */
#include "app/qtcatalogues.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// The standard buttons live in the base catalogue, the Qt Quick dialogs'
// own labels in the declarative one.
const char *const kCatalogues[] = {"qtbase", "qtdeclarative"};

} // namespace

QtCatalogues::QtCatalogues(QObject *parent)
    : QObject(parent)
{
}

QtCatalogues::~QtCatalogues()
{
    removeInstalled();
}

QStringList QtCatalogues::folders()
{
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

void QtCatalogues::removeInstalled()
{
    for (const std::unique_ptr<QTranslator> &translator : m_translators)
        QCoreApplication::removeTranslator(translator.get());
    m_translators.clear();
    m_files.clear();
}

QStringList QtCatalogues::apply(const QString &languageCode)
{
    removeInstalled();
    QString name = languageCode.trimmed();
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    // "zh-CN" arrives here as "zh_CN"; a code QLocale doesn't know becomes the C locale and so
    // installs nothing.
    const QLocale locale(name);
    // Qt's texts are English to begin with.
    if (name.isEmpty() || locale.language() == QLocale::English || locale.language() == QLocale::C)
        return m_files;
    for (const char *catalogue : kCatalogues) {
        // The first folder that has the catalogue wins, and each catalogue is searched for
        // separately, so the two may come from different folders.
        for (const QString &folder : folders()) {
            auto translator = std::make_unique<QTranslator>();
            if (!translator->load(locale, QLatin1String(catalogue), QStringLiteral("_"), folder))
                continue;
            QCoreApplication::installTranslator(translator.get());
            // Read before the move below, which leaves the pointer null.
            m_files << translator->filePath();
            m_translators.push_back(std::move(translator));
            break;
        }
    }
    return m_files;
}
