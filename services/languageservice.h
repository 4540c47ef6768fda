#pragma once

#include <QObject>

// Translation service behind the "i18n" context property.
class LanguageService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    explicit LanguageService(QObject *parent = nullptr);

    int revision() const { return m_revision; }
    Q_INVOKABLE QString translate(const QString &text) const { return text; }

signals:
    void revisionChanged();

private:
    int m_revision = 0;
};
