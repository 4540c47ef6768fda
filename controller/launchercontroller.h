#pragma once

#include <QObject>
#include <QString>

class LanguageService;

// The one object behind the interface. Feature members live in their own
// source files under controller/.
class LauncherController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool platformTools READ platformTools CONSTANT)
    Q_PROPERTY(QString launcherDisplayName READ launcherDisplayName CONSTANT)
    Q_PROPERTY(QString launcherVersion READ launcherVersion CONSTANT)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)

public:
    LauncherController(LanguageService *language, QObject *parent, bool platformTools);
    ~LauncherController() override;

    bool platformTools() const { return m_platformTools; }
    QString launcherDisplayName() const;
    QString launcherVersion() const;
    QString statusText() const { return m_statusText; }

    Q_INVOKABLE void consumeSteamCreatorHandoff(const QString &handoff);

signals:
    void stateChanged();

private:
    LanguageService *m_language = nullptr;
    bool m_platformTools = false;
    QString m_statusText;
};
