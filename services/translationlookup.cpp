#include "services/translationlookup.h"

#include <algorithm>
#include <cmath>

namespace {

// "%1" .. "%9", "%10" and beyond; "%0" and "%01" are ordinary text.
const QRegularExpression &placeholderExpression()
{
    static const QRegularExpression expression(QStringLiteral("%([1-9][0-9]*)"));
    return expression;
}

// A placeholder, or a counted word: "{%1|group|groups}" names the count's
// placeholder and the word's forms.
const QRegularExpression &fillExpression()
{
    static const QRegularExpression expression(QStringLiteral(R"re(\{%([1-9][0-9]*)((?:\|[^|{}]*)+)\}|%([1-9][0-9]*))re"));
    return expression;
}

const QRegularExpression &drivePathExpression()
{
    // A drive letter with a colon and a separator, or a UNC path. The POSIX
    // form stands in for the drive path on this platform: a slash followed by
    // a name, so "/ 2" or "//" alone stay ordinary text.
    static const QRegularExpression expression(QStringLiteral(R"re(^(?:[A-Za-z]:[\\/]|\\\\|/[^\s/]))re"));
    return expression;
}

const QRegularExpression &addressExpression()
{
    static const QRegularExpression expression(QStringLiteral(R"re(^(?:https?|file)://|^localhost:\d+)re"),
                                               QRegularExpression::CaseInsensitiveOption);
    return expression;
}

} // namespace

bool TranslationLookup::fragmentsCoverEveryHanCharacter(const QString &source) const
{
    // Positions a known phrase takes are blanked, so a shorter phrase cannot
    // claim a character a longer one already holds.
    QString rest = source;
    for (const Fragment &fragment : m_fragments) {
        for (qsizetype at = rest.indexOf(fragment.source); at >= 0;
             at = rest.indexOf(fragment.source, at + fragment.source.size()))
            rest.replace(at, fragment.source.size(), QString(fragment.source.size(), QChar::Null));
    }
    for (qsizetype i = 0; i < rest.size(); ++i) {
        char32_t character = rest.at(i).unicode();
        if (rest.at(i).isHighSurrogate() && i + 1 < rest.size() && rest.at(i + 1).isLowSurrogate()) {
            character = QChar::surrogateToUcs4(rest.at(i), rest.at(i + 1));
            ++i;
        }
        if (QChar::script(character) == QChar::Script_Han)
            return false;
    }
    return true;
}

bool looksLikePathOrUrl(const QString &text)
{
    const QString trimmed = text.trimmed();
    return drivePathExpression().match(trimmed).hasMatch() || addressExpression().match(trimmed).hasMatch();
}

void TranslationLookup::clear()
{
    m_table.clear();
    m_patterns.clear();
    m_fragments.clear();
}

void TranslationLookup::rebuild(const QHash<QString, QString> &table)
{
    clear();
    m_table = table;

    for (auto it = m_table.cbegin(); it != m_table.cend(); ++it) {
        const QString &key = it.key();
        const QString &translation = it.value();

        QString patternText;
        Pattern pattern;
        qsizetype literalStart = 0;
        auto matches = placeholderExpression().globalMatch(key);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const QString literal = key.mid(literalStart, match.capturedStart() - literalStart);
            if (pattern.numbers.isEmpty())
                pattern.prefix = literal;
            patternText += QRegularExpression::escape(literal);
            patternText += QStringLiteral("(.+?)");
            pattern.literalLength += literal.size();
            pattern.numbers.append(match.captured(1).toInt());
            literalStart = match.capturedEnd();
        }

        if (pattern.numbers.isEmpty()) {
            // Identity entries and one-character keys would only rewrite
            // unrelated text, so they never act as fragments.
            if (key.size() >= 2 && !translation.isEmpty() && translation != key)
                m_fragments.append({key, translation});
            continue;
        }

        pattern.suffix = key.mid(literalStart);
        pattern.literalLength += pattern.suffix.size();
        patternText += QRegularExpression::escape(pattern.suffix);
        pattern.expression.setPattern(QLatin1Char('^') + patternText + QLatin1Char('$'));
        pattern.key = key;
        pattern.templateText = translation;
        if (pattern.expression.isValid())
            m_patterns.append(std::move(pattern));
    }

    // The pattern with the most fixed text is the most specific: a sentence
    // that names a known word ("· 应用：共 %2 项") wins over the one that leaves
    // the word to a placeholder ("· %2：共 %3 项"), however many placeholders
    // each has. Then the longer expression, then the key, so that the result
    // does not depend on hash order.
    std::sort(m_patterns.begin(), m_patterns.end(), [](const Pattern &a, const Pattern &b) {
        if (a.literalLength != b.literalLength)
            return a.literalLength > b.literalLength;
        const qsizetype la = a.expression.pattern().size();
        const qsizetype lb = b.expression.pattern().size();
        return la != lb ? la > lb : a.key < b.key;
    });
    std::sort(m_fragments.begin(), m_fragments.end(), [](const Fragment &a, const Fragment &b) {
        return a.source.size() != b.source.size() ? a.source.size() > b.source.size() : a.source < b.source;
    });
}

QString pluralForm(const QStringList &forms, QStringView value)
{
    if (forms.isEmpty())
        return QString();
    QString digits = value.trimmed().toString();
    digits.remove(QLatin1Char(','));
    bool ok = false;
    const double number = digits.toDouble(&ok);
    if (forms.size() < 2 || !ok || !std::isfinite(number))
        return forms.constLast();
    if (forms.size() == 2)
        return number == 1.0 ? forms.at(0) : forms.at(1);
    if (number != std::floor(number))
        return forms.at(1);
    const qint64 tens = qint64(std::fmod(std::fabs(number), 100.0));
    const qint64 units = tens % 10;
    if (units == 1 && tens != 11)
        return forms.at(0);
    if (units >= 2 && units <= 4 && (tens < 12 || tens > 14))
        return forms.at(1);
    return forms.at(2);
}

QString TranslationLookup::fill(const Pattern &pattern, const QRegularExpressionMatch &match)
{
    // One pass over the template: a captured text that itself holds "%2" is
    // inserted as it is, and "%10" is never mistaken for "%1" followed by "0".
    // A counted word takes the form its captured count asks for.
    const QString &templateText = pattern.templateText;
    QString result;
    result.reserve(templateText.size() + match.capturedLength(0));
    qsizetype copied = 0;
    auto tokens = fillExpression().globalMatch(templateText);
    while (tokens.hasNext()) {
        const QRegularExpressionMatch token = tokens.next();
        const bool counted = token.capturedLength(1) > 0;
        const int index = pattern.numbers.indexOf(token.captured(counted ? 1 : 3).toInt());
        if (index < 0)
            continue;
        result += QStringView(templateText).mid(copied, token.capturedStart() - copied);
        if (counted)
            result += pluralForm(token.captured(2).mid(1).split(QLatin1Char('|')), match.capturedView(index + 1));
        else
            result += match.capturedView(index + 1);
        copied = token.capturedEnd();
    }
    result += QStringView(templateText).mid(copied);
    return result;
}

QString TranslationLookup::text(const QString &source) const
{
    if (source.isEmpty())
        return QString();

    const auto exact = m_table.constFind(source);
    if (exact != m_table.cend() && !exact->isEmpty())
        return *exact;

    for (const Pattern &pattern : m_patterns) {
        if (!source.startsWith(pattern.prefix) || !source.endsWith(pattern.suffix)
            || source.size() < pattern.prefix.size() + pattern.suffix.size() + pattern.numbers.size())
            continue;
        const QRegularExpressionMatch match = pattern.expression.match(source);
        if (match.hasMatch())
            return fill(pattern, match);
    }

    if (looksLikePathOrUrl(source))
        return source;
    if (!fragmentsCoverEveryHanCharacter(source))
        return source;

    QString result = source;
    bool changed = false;
    for (const Fragment &fragment : m_fragments) {
        if (result.contains(fragment.source)) {
            result.replace(fragment.source, fragment.translation);
            changed = true;
        }
    }
    return changed ? result : source;
}
