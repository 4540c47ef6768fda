/*
 * Compiles the shared pattern texts during static initialisation, so static initialisers in other
 * source files must not match against them.
 */
#include "creatorpatterns.h"

const QRegularExpression controlCharacterPattern(QStringLiteral("[\\x00-\\x1f\\x7f]"));
const QRegularExpression identifierPattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_.-]{0,79}$"));
const QRegularExpression dottedIdentifierPattern(QStringLiteral("^[a-z][a-z0-9.-]{2,95}$"));
const QRegularExpression creatorIdPattern(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
// The optional group adds at least two characters, so "a" and "abc" match but "ab" does not.
const QRegularExpression modIdPattern(QStringLiteral("^[a-z0-9](?:[a-z0-9.-]{1,126}[a-z0-9])?$"));
const QRegularExpression creatorNamespacePattern(QStringLiteral("^[a-z][a-z0-9-]{3,31}$"));
const QRegularExpression sha256HexPattern(QStringLiteral("^[0-9a-f]{64}$"));
const QRegularExpression semanticVersionPattern(
    QStringLiteral("^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)$"));
