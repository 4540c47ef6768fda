#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

// One language pack offered to the interface.
struct LanguagePackInfo
{
    QString code;       // "meta" "code", trimmed, "_" turned into "-"
    QString name;       // "meta" "name", else the native name
    QString nativeName; // "meta" "nativeName", trimmed
    QString path;       // resource path or absolute file path
};

// Outcome of reading one pack file (and its overlay, when translations are wanted).
struct LanguagePackReadResult
{
    bool ok = false;
    QString error;
    LanguagePackInfo info;
    QHash<QString, QString> translations;
};

// Translation service behind the "i18n" context property: lists the language
// packs, applies the chosen one, remembers it under "preferences/language"
// and answers every translation request of the interface.
class LanguageService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(QVariantList languages READ languages NOTIFY languagesChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)

public:
    // Reads file packs from the folder "languages" beside the program.
    explicit LanguageService(QObject *parent = nullptr);
    // Reads file packs from the given folder instead.
    explicit LanguageService(const QString &packFolder, QObject *parent = nullptr);
    ~LanguageService() override;

    // Keeps the player's language in the settings of this application (of the
    // same organisation) rather than the running one's, so that a second mode
    // with settings of its own still speaks the language the player chose.
    // Empty: the running application's settings. Set before any service exists.
    static void setPreferenceApplication(const QString &applicationName);

    QString language() const;
    QVariantList languages() const;
    int revision() const;
    QString lastError() const;

    QString packFolder() const;
    QList<LanguagePackInfo> packs() const;

    Q_INVOKABLE QString text(const QString &source) const;
    Q_INVOKABLE bool setLanguage(const QString &code);
    Q_INVOKABLE void reload();

    // Trims and turns every "_" into "-".
    static QString normalizeLanguageCode(const QString &code);
    // The built-in packs, in the order they are read.
    static QStringList builtInPackPaths();
    // Reads one pack; packs and overlays are limited to 1 byte .. 4 MiB.
    static LanguagePackReadResult loadLanguagePack(const QString &path, bool wantInfo, bool wantTranslations);
    // The same for bytes already read; path only names the pack in messages,
    // and no overlay is merged.
    static LanguagePackReadResult parseLanguagePack(const QByteArray &data, const QString &path, bool wantInfo,
                                                    bool wantTranslations);
    // A pack's heading without parsing its translations: its "meta" object,
    // and whether "translations" opens a non-empty object. Used to list the
    // built-in packs, which are part of the program and checked whole when it
    // is built; nothing (parse in full instead) where this short read cannot
    // make sense of the bytes. It does not check the rest of the document.
    static std::optional<LanguagePackInfo> readPackHeading(const QByteArray &data, const QString &path);
    // Adds and overrides translations from an overlay's bytes; an overlay
    // that is not a JSON object with a "translations" object changes nothing.
    static void mergeLanguageOverlay(const QByteArray &data, QHash<QString, QString> *table);

    static constexpr qint64 maximumPackSize = 4 * 1024 * 1024;

signals:
    void languageChanged();
    void languagesChanged();
    void revisionChanged();
    void lastErrorChanged();

private:
    bool applyLanguage(const LanguagePackInfo &pack);
    void setLastError(const QString &message);

    struct Private;
    std::unique_ptr<Private> d;
};
