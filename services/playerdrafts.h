#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// What the signed-in player typed or chose on a page or dialog and has not
// sent yet, by a key the page names ("resume", "quiz.contribution", …).
// Pages and dialogs are views that may be dropped and made again at any
// moment: they read their draft back from here when they are made and write
// each change here. The controller owns the one store and empties it when
// the session ends, so nothing of one player reaches the next.
class PlayerDrafts : public QObject
{
    Q_OBJECT

public:
    explicit PlayerDrafts(QObject *parent = nullptr);

    // The stored draft, or `fallback` when the key holds none.
    Q_INVOKABLE QVariant value(const QString &key, const QVariant &fallback = QVariant()) const;
    Q_INVOKABLE bool contains(const QString &key) const;
    // Stores a draft; an undefined or null value removes it.
    Q_INVOKABLE void setValue(const QString &key, const QVariant &value);
    Q_INVOKABLE void remove(const QString &key);

    // Every draft goes (the session ended).
    void clear();
    QVariantMap all() const { return m_values; }

signals:
    // A draft was stored, changed or removed; after clear() with an empty key.
    void changed(const QString &key);

private:
    QVariantMap m_values;
};
