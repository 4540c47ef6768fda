#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class TranslationLookup;

// Stands in for LanguageService ("i18n"): a scripted table of exact
// translations per language and a record of every lookup. Only members of the
// real service are in the meta-object; scripting goes through FakeHarness.
class FakeLanguageService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(QVariantList languages READ languages NOTIFY languagesChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)

public:
    explicit FakeLanguageService(QObject *parent = nullptr);
    ~FakeLanguageService() override;

    QString language() const { return m_language; }
    QVariantList languages() const { return m_languages; }
    int revision() const { return m_revision; }
    QString lastError() const { return m_lastError; }

    Q_INVOKABLE QString text(const QString &source) const;
    Q_INVOKABLE bool setLanguage(const QString &code);
    Q_INVOKABLE void reload();

    // Scripting for FakeHarness.
    void setTranslations(const QString &code, const QHash<QString, QString> &table);
    void setLanguageList(const QVariantList &languages);
    void setCurrentLanguage(const QString &code);
    void bumpRevision();
    void setMarking(bool marking);
    // With shipped packs, a language that has one answers through the real
    // lookup over that pack (fragments and all) instead of a scripted table.
    void useShippedPacks(bool use);
    QStringList lookups() const { return m_lookups; }
    QStringList calls() const { return m_calls; }
    void clearRecords();

signals:
    void languageChanged();
    void languagesChanged();
    void revisionChanged();
    void lastErrorChanged();

private:
    QString m_language = QStringLiteral("zh-CN");
    QVariantList m_languages;
    int m_revision = 0;
    bool m_marking = false;
    QString m_lastError;
    QHash<QString, QHash<QString, QString>> m_tables;
    bool m_shippedPacks = false;
    QVariantList m_scriptedLanguages;
    QHash<QString, std::shared_ptr<TranslationLookup>> m_shippedLookups;
    mutable QStringList m_lookups;
    QStringList m_calls;
};
