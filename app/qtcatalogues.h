#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTranslator;

// Qt's own texts in the player's language: the standard buttons ("Open",
// "Cancel") and the labels of the file dialog that Qt Quick draws where the
// system offers none. Qt's catalogues for the language are read from the
// folder "translations" beside the program (as an install ships them), else
// from Qt's own translations folder; English needs none.
class QtCatalogues : public QObject
{
    Q_OBJECT

public:
    explicit QtCatalogues(QObject *parent = nullptr);
    ~QtCatalogues() override;

    // Replaces the installed catalogues with those for a language code such
    // as "zh-CN"; returns the files now in use.
    QStringList apply(const QString &languageCode);
    QStringList installed() const { return m_files; }

    static QStringList folders();

private:
    void removeInstalled();

    std::vector<std::unique_ptr<QTranslator>> m_translators;
    QStringList m_files;
};
