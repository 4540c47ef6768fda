#pragma once

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// True for texts that start like a Windows drive or network path, a POSIX
// absolute path, or a web/file address. Such texts are shown as they are.
bool looksLikePathOrUrl(const QString &text);

// The form of a counted word for a count: of two forms the first for 1 and
// the second for any other count; of three, by the Slavic rule (1, 21 …;
// 2-4, 22-24 …; the rest). A value that is no number takes the last form.
QString pluralForm(const QStringList &forms, QStringView value);

// Maps Simplified Chinese interface texts to one language. Besides exact keys
// it recovers the template behind a text the logic filled in at run time
// ("%1 下载失败：%2" from "Lumvex 下载失败：超时") and, failing that, translates
// a composed text made of known phrases alone.
class TranslationLookup
{
public:
    TranslationLookup() = default;

    // Replaces the table and rebuilds the pattern and fragment lists from it.
    void rebuild(const QHash<QString, QString> &table);
    void clear();

    const QHash<QString, QString> &table() const { return m_table; }

    // Never fails: a text nothing translates comes back unchanged.
    QString text(const QString &source) const;

private:
    struct Pattern
    {
        QRegularExpression expression;
        QString key;
        QString templateText;
        QList<int> numbers;
        // Literal text before the first and after the last placeholder: a
        // cheap test that rules out most patterns before the expression runs.
        QString prefix;
        QString suffix;
        // Characters of the key outside its placeholders.
        qsizetype literalLength = 0;
    };
    struct Fragment
    {
        QString source;
        QString translation;
    };

    static QString fill(const Pattern &pattern, const QRegularExpressionMatch &match);
    // Whether known phrases take up every Chinese character of the source. A
    // text they do not fully cover (a sentence the platform sent with a few
    // known words in it) is shown as it is, never half translated.
    bool fragmentsCoverEveryHanCharacter(const QString &source) const;

    QHash<QString, QString> m_table;
    QList<Pattern> m_patterns;
    QList<Fragment> m_fragments;
};
