#pragma once

#include <QRegularExpression>
#include <QString>

// The fixed patterns that every identifier, version and digest of the creator
// tool is checked against. Every writer and reader of creator files and
// packages uses these same texts, so they are constants, compiled once before
// main and shared read-only by all threads.
//
// All but the first are anchored and are used as whole-value tests; without
// pattern options "$" also matches before one final line feed. Callers decide
// whether to trim first.

// C0 control characters and DEL; a hit anywhere rejects the text.
extern const QRegularExpression controlCharacterPattern;
// 1 to 80 characters: an ASCII letter, then letters, digits, "_", "." or "-".
extern const QRegularExpression identifierPattern;
// 3 to 96 characters: a lower-case letter, then lower-case letters, digits, "." or "-".
extern const QRegularExpression dottedIdentifierPattern;
// A lower-case UUID of version 1 to 5 in its 36-character form.
extern const QRegularExpression creatorIdPattern;
// One lower-case letter or digit, or 3 to 128 of them with "." and "-" inside.
extern const QRegularExpression modIdPattern;
// 4 to 32 characters: a lower-case letter, then lower-case letters, digits or "-".
extern const QRegularExpression creatorNamespacePattern;
// 64 lower-case hexadecimal digits.
extern const QRegularExpression sha256HexPattern;
// major.minor.patch without leading zeros, prefix or suffix.
extern const QRegularExpression semanticVersionPattern;

// True when the anchored pattern accepts text.
inline bool matchesPattern(const QRegularExpression &pattern, const QString &text)
{
    return pattern.match(text).hasMatch();
}

// True when text holds a control character or DEL.
inline bool containsControlCharacter(const QString &text)
{
    return controlCharacterPattern.match(text).hasMatch();
}
