/*
 * Collects the Chinese string literals of a source tree and checks language packs against them.
 * collect() lists the files by kind, lets each file's origin choose scanScript, scanCpp or
 * scanJson, and merges equal literals into one Text with its occurrences, setting exempted ones
 * aside. The script and C++ scanners share Cursor, which keeps position and line number in step.
 * On the pack side, readPack loads a JSON pack with its optional overlay, checkPack compares it
 * with the collected texts, and skeleton writes an empty pack to fill in. Results and errors
 * travel through return values and out parameters; only constant tables are static.
 */
#include "textcollector.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>

namespace I18nTexts {

namespace {

// Digits count too, so a number such as 0xFF is consumed as one word by the scanners, and "$" is
// accepted for the sake of JavaScript names.
bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Gives 0 to 15, or -1 for anything else; readHex relies on the negative result to stop at the
// first character that is not a hex digit.
int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

void appendCodePoint(QString *out, uint codePoint)
{
    // An escape can spell a value beyond the last Unicode code point, for instance eight digits
    // after \U in C++; such a value adds nothing to the text.
    if (codePoint > 0x10FFFF)
        return;
    const char32_t value = codePoint;
    // Goes through UCS-4 because a QString holds UTF-16: a code point above 0xFFFF has to become
    // two units, which a single QChar could not hold.
    out->append(QString::fromUcs4(&value, 1));
}

// Reads up to maxDigits hexadecimal digits at *i; returns the value, or -1
// when there is none.
qint64 readHex(const QString &s, int *i, int maxDigits)
{
    // *i moves past the digits that were read and stays put when there are none. With at most 8
    // digits the value fits 32 bits, so the callers' cast to uint loses nothing. Example: "4E2D"
    // with maxDigits 4 gives 0x4E2D and moves *i by 4.
    qint64 value = 0;
    int digits = 0;
    while (*i < s.size() && digits < maxDigits && hexValue(s.at(*i)) >= 0) {
        value = value * 16 + hexValue(s.at(*i));
        ++*i;
        ++digits;
    }
    return digits == 0 ? -1 : value;
}

// The scanner of both languages: walks the text, counts lines and hands out
// the literals it decodes.
class Cursor
{
public:
    explicit Cursor(const QString &source) : s(source) {}

    // A reference, not a copy: the scanned text must outlive the cursor, so never build one from a
    // temporary.
    const QString &s;
    int i = 0;
    // Counts from 1 and belongs to position i. Code that sets i directly must set line as well, as
    // scanCpp does when it steps back.
    int line = 1;

    bool atEnd() const { return i >= s.size(); }
    // Past the end this yields a null QChar, which equals none of the characters tested for, so
    // callers may look ahead without checking the size first. Offsets must not lead before the
    // start of the text.
    QChar at(int offset = 0) const { return i + offset < s.size() ? s.at(i + offset) : QChar(); }
    // The normal way to move: it counts each newline it passes and stops at the end of the text,
    // so asking for more characters than remain is harmless.
    void advance(int count = 1)
    {
        for (int k = 0; k < count && i < s.size(); ++k) {
            if (s.at(i) == QLatin1Char('\n'))
                ++line;
            ++i;
        }
    }

    // Skips a comment at the cursor; false when there is none.
    bool skipComment()
    {
        if (at() != QLatin1Char('/'))
            return false;
        if (at(1) == QLatin1Char('/')) {
            // The newline itself stays for the caller, who skips it as white space.
            while (!atEnd() && at() != QLatin1Char('\n'))
                advance();
            return true;
        }
        if (at(1) == QLatin1Char('*')) {
            advance(2);
            while (!atEnd() && !(at() == QLatin1Char('*') && at(1) == QLatin1Char('/')))
                advance();
            advance(2);
            return true;
        }
        return false;
    }

    void skipSpaceAndComments()
    {
        while (!atEnd()) {
            if (at().isSpace())
                advance();
            else if (!skipComment())
                return;
        }
    }

    // Decodes the escape at the cursor (on its backslash) into out.
    void decodeEscape(bool cpp, QString *out)
    {
        // Steps over the backslash; each branch below must then consume what it decodes, because
        // the calling loops count on the cursor having moved on.
        advance();
        if (atEnd())
            return;
        const QChar c = at();
        switch (c.unicode()) {
        case 'n': out->append(QLatin1Char('\n')); advance(); return;
        case 't': out->append(QLatin1Char('\t')); advance(); return;
        case 'r': out->append(QLatin1Char('\r')); advance(); return;
        case 'b': out->append(QLatin1Char('\b')); advance(); return;
        case 'f': out->append(QLatin1Char('\f')); advance(); return;
        case 'v': out->append(QLatin1Char('\v')); advance(); return;
        case 'a': out->append(QChar(7)); advance(); return;
        case '\n': advance(); return; // a continued line
        case 'x': {
            advance();
            int end = i;
            // C++ takes up to 8 digits here and JavaScript exactly the first 2, so in a script
            // "\x41B" decodes to "A" followed by a plain "B". readHex works on a copy of the
            // position so that advance() does the real move.
            const qint64 value = readHex(s, &end, cpp ? 8 : 2);
            advance(end - i);
            if (value >= 0)
                appendCodePoint(out, uint(value));
            return;
        }
        case 'u':
        case 'U': {
            // JavaScript has no \U escape; there the backslash is dropped and the letter stays.
            if (!cpp && c == QLatin1Char('U')) {
                out->append(c);
                advance();
                return;
            }
            advance();
            if (!cpp && at() == QLatin1Char('{')) {
                advance();
                int end = i;
                const qint64 value = readHex(s, &end, 6);
                advance(end - i);
                if (at() == QLatin1Char('}'))
                    advance();
                if (value >= 0)
                    appendCodePoint(out, uint(value));
                return;
            }
            int end = i;
            const qint64 value = readHex(s, &end, c == QLatin1Char('U') ? 8 : 4);
            advance(end - i);
            if (value >= 0)
                appendCodePoint(out, uint(value));
            return;
        }
        default:
            // Octal escapes: in C++ "\101" gives 1*64 + 0*8 + 1 = 65, the letter A. In a script
            // only a leading 0 enters this branch.
            if (c >= QLatin1Char('0') && c <= QLatin1Char('7') && (cpp || c == QLatin1Char('0'))) {
                uint value = 0;
                int digits = 0;
                while (digits < 3 && at() >= QLatin1Char('0') && at() <= QLatin1Char('7')) {
                    value = value * 8 + (at().unicode() - '0');
                    advance();
                    ++digits;
                }
                appendCodePoint(out, value);
            } else {
                // Any other escaped character stands for itself, which covers quotes, the
                // backslash and the backtick.
                out->append(c);
                advance();
            }
        }
    }

    // A quoted literal of JavaScript or C++ at the cursor (on its quote),
    // with the escapes the two languages share decoded.
    QString quoted(bool cpp)
    {
        // The opening quote decides which character closes the literal, so the other kind of quote
        // may appear inside it unescaped.
        const QChar quote = at();
        advance();
        QString out;
        while (!atEnd() && at() != quote) {
            if (at() == QLatin1Char('\n') && quote != QLatin1Char('`'))
                break; // an unterminated literal ends with its line
            if (at() != QLatin1Char('\\')) {
                out.append(at());
                advance();
                continue;
            }
            // Escapes are consumed here as a whole, so an escaped quote never reaches the loop
            // condition and cannot end the literal early; a backslash before a newline likewise
            // carries the literal on to the next line.
            decodeEscape(cpp, &out);
        }
        advance(); // the closing quote
        return out;
    }
};

// The tokens after which a "/" opens a regular expression rather than
// dividing.
bool regexMayFollow(const QString &previous)
{
    // After these keywords an expression starts, although they end in identifier characters like
    // an operand would. Only whole words match, so a variable called "index" still divides.
    static const QSet<QString> words = {QStringLiteral("return"), QStringLiteral("typeof"), QStringLiteral("case"),
                                        QStringLiteral("in"), QStringLiteral("of"), QStringLiteral("delete"),
                                        QStringLiteral("void"), QStringLiteral("throw"), QStringLiteral("new")};
    // Nothing precedes at the start of a script or of a substitution, so a slash there can only
    // open an expression.
    if (previous.isEmpty())
        return true;
    if (words.contains(previous))
        return true;
    // After an operand (name, number, closing bracket or literal) a slash divides; after an
    // operator or an opening bracket it starts a regular expression. So "a / b" divides, while
    // "(/b/" opens one. Taking a regex such as /["']/ for a division would make its quotes open a
    // false literal.
    const QChar c = previous.back();
    return !isIdentifierChar(c) && c != QLatin1Char(')') && c != QLatin1Char(']') && c != QLatin1Char('}')
        && c != QLatin1Char('"') && c != QLatin1Char('\'') && c != QLatin1Char('`');
}

void skipRegex(Cursor &c)
{
    c.advance(); // the opening slash
    // Inside a character class a slash does not close the expression: /[/]/ ends at its last
    // slash, not at the one between the brackets.
    bool inClass = false;
    while (!c.atEnd() && c.at() != QLatin1Char('\n')) {
        const QChar ch = c.at();
        if (ch == QLatin1Char('\\')) {
            // Skips the escaped character with its backslash, so that "\/" does not close the
            // expression and "\[" does not open a class.
            c.advance(2);
            continue;
        }
        if (ch == QLatin1Char('['))
            inClass = true;
        else if (ch == QLatin1Char(']'))
            inClass = false;
        else if (ch == QLatin1Char('/') && !inClass)
            break;
        c.advance();
    }
    c.advance();
    while (!c.atEnd() && c.at().isLetter())
        c.advance();
}

// A JavaScript template literal: its fixed pieces are texts of their own, the
// substitutions are skipped (they may hold literals, which are scanned).
void scanTemplateLiteral(Cursor &c, QList<Literal> *out);

// Runs in two modes: over a whole script, or, with stopAtBrace, over one template substitution
// until its closing brace, which it consumes. It and scanTemplateLiteral call each other, so
// templates nested in substitutions are scanned to any depth with the one cursor and output list.
void scanScriptCode(Cursor &c, QList<Literal> *out, bool stopAtBrace)
{
    QString previous; // the last significant token
    int depth = 0;
    while (!c.atEnd()) {
        // Must come before the test for a regular expression, otherwise "//" would be read as one.
        // Comments leave previous untouched, since they do not change what a slash means.
        if (c.skipComment())
            continue;
        const QChar ch = c.at();
        if (ch.isSpace()) {
            c.advance();
            continue;
        }
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
            // Taken before quoted() moves the cursor, so the literal is reported on the line where
            // it opens even when it continues over several.
            const int line = c.line;
            const QString text = c.quoted(false);
            if (holdsChinese(text))
                out->append({text, line});
            // A quote stands in for the whole literal; regexMayFollow only looks at the last
            // character, and a quote means an operand has ended. The regex branch below uses the
            // same mark.
            previous = QStringLiteral("\"");
            continue;
        }
        if (ch == QLatin1Char('`')) {
            scanTemplateLiteral(c, out);
            previous = QStringLiteral("`");
            continue;
        }
        if (ch == QLatin1Char('/') && regexMayFollow(previous)) {
            skipRegex(c);
            previous = QStringLiteral("\"");
            continue;
        }
        if (isIdentifierChar(ch)) {
            QString word;
            while (!c.atEnd() && isIdentifierChar(c.at())) {
                word.append(c.at());
                c.advance();
            }
            previous = word;
            continue;
        }
        if (stopAtBrace) {
            if (ch == QLatin1Char('{')) {
                ++depth;
            } else if (ch == QLatin1Char('}')) {
                // Only a brace not opened within the substitution ends it. In "${ {a: 1}.a }" the
                // inner pair raises depth to 1 and brings it back to 0, and the last brace
                // returns.
                if (depth == 0) {
                    c.advance();
                    return;
                }
                --depth;
            }
        }
        previous = QString(ch);
        c.advance();
    }
}

void scanTemplateLiteral(Cursor &c, QList<Literal> *out)
{
    c.advance(); // the backtick
    QString piece;
    // The line where the current piece begins; it is set anew after each substitution, which may
    // span lines itself.
    int pieceLine = c.line;
    // Closes the current piece: kept if it holds Chinese, cleared either way. `共${n}个` thus yields
    // two literals, "共" and "个", with those found inside the substitution between them.
    auto flush = [&] {
        if (holdsChinese(piece))
            out->append({piece, pieceLine});
        piece.clear();
    };
    while (!c.atEnd() && c.at() != QLatin1Char('`')) {
        if (c.at() == QLatin1Char('$') && c.at(1) == QLatin1Char('{')) {
            flush();
            c.advance(2);
            // The cursor already stands behind "${", and this call returns behind the matching
            // "}", so the loop goes on with fixed text.
            scanScriptCode(c, out, true);
            pieceLine = c.line;
            continue;
        }
        if (c.at() == QLatin1Char('\\')) {
            c.decodeEscape(false, &piece);
            continue;
        }
        piece.append(c.at());
        c.advance();
    }
    flush();
    c.advance();
}

bool isRawOrPrefixedString(const QString &word)
{
    // The encoding prefixes and their raw forms. The raw ones are exactly those ending in "R",
    // which is how readCppString tells them apart.
    static const QSet<QString> prefixes = {QStringLiteral("u8"), QStringLiteral("u"), QStringLiteral("U"),
                                           QStringLiteral("L"), QStringLiteral("R"), QStringLiteral("u8R"),
                                           QStringLiteral("uR"), QStringLiteral("UR"), QStringLiteral("LR")};
    return prefixes.contains(word);
}

// Reads a C++ string literal whose prefix (possibly empty) is already
// consumed; the cursor stands on the opening quote.
QString cppStringLiteral(Cursor &c, bool raw)
{
    if (!raw)
        return c.quoted(true);
    c.advance(); // the quote
    QString delimiter;
    while (!c.atEnd() && c.at() != QLatin1Char('(')) {
        delimiter.append(c.at());
        c.advance();
    }
    c.advance(); // "("
    // A raw literal ends only at this full sequence. For R"re(a"b)re" the delimiter is "re" and
    // the end is )re", so the quote between a and b is plain text. No escapes are decoded;
    // backslashes stay as written.
    const QString end = QStringLiteral(")") + delimiter + QStringLiteral("\"");
    const int close = c.s.indexOf(end, c.i);
    // Without the closing sequence the literal takes the rest of the text, and nothing is added
    // for an end mark.
    const int stop = close < 0 ? c.s.size() : close;
    const QString text = c.s.mid(c.i, stop - c.i);
    // Moves by advance() rather than by setting i, because a raw literal may contain newlines that
    // have to be counted.
    c.advance(stop - c.i + (close < 0 ? 0 : end.size()));
    return text;
}

// A string literal at the cursor, plain or prefixed; false when the cursor
// stands on none.
bool readCppString(Cursor &c, QString *text)
{
    if (c.at() == QLatin1Char('"')) {
        *text = cppStringLiteral(c, false);
        return true;
    }
    if (!isIdentifierChar(c.at()))
        return false;
    // Looks ahead with a local index: when the word turns out to be no prefix, the cursor has not
    // moved and scanCpp can still handle it as an identifier.
    int end = c.i;
    while (end < c.s.size() && isIdentifierChar(c.s.at(end)))
        ++end;
    const QString word = c.s.mid(c.i, end - c.i);
    if (end >= c.s.size() || c.s.at(end) != QLatin1Char('"') || !isRawOrPrefixedString(word))
        return false;
    c.advance(end - c.i);
    *text = cppStringLiteral(c, word.endsWith(QLatin1Char('R')));
    return true;
}

// Whether the quote at position i is a digit separator (1'000'000).
bool isDigitSeparator(const QString &s, int i)
{
    // Walks back over the whole number, earlier separators included, and tests its first
    // character. For the second quote in 1'000'000 it passes "1'000" and finds the digit 1; for
    // the quote in L'x' it finds L, so that one opens a character literal.
    int start = i;
    while (start > 0 && (isIdentifierChar(s.at(start - 1)) || s.at(start - 1) == QLatin1Char('\'')))
        --start;
    return start < i && s.at(start).isDigit();
}

} // namespace

// Tests for CJK ideographs in the Unicode ranges below. It looks at single UTF-16 units, so text
// made only of Chinese punctuation, or of ideographs stored as surrogate pairs, does not count.
bool holdsChinese(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF))
            return true;
    }
    return false;
}

// Returns the numbers in order of appearance with repeats kept: "%2 of %1, %2" gives 2, 1, 2.
// checkPack needs the repeats for its counts. %0 does not match.
QList<int> placeholders(const QString &text)
{
    static const QRegularExpression placeholder(QStringLiteral("%([1-9][0-9]*)"));
    QList<int> numbers;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext())
        numbers.append(it.next().captured(1).toInt());
    return numbers;
}

QList<Literal> scanScript(const QString &source)
{
    QList<Literal> out;
    Cursor c(source);
    scanScriptCode(c, &out, false);
    return out;
}

QList<Literal> scanCpp(const QString &source)
{
    QList<Literal> out;
    Cursor c(source);
    while (!c.atEnd()) {
        if (c.skipComment())
            continue;
        const QChar ch = c.at();
        if (ch == QLatin1Char('\'')) {
            if (isDigitSeparator(c.s, c.i)) {
                c.advance();
                continue;
            }
            // The result is dropped; reading it matters because '"' would otherwise seem to open a
            // string.
            c.quoted(true); // a character literal
            continue;
        }
        const int line = c.line;
        QString text;
        if (readCppString(c, &text)) {
            // Adjacent literals are one literal to the compiler.
            for (;;) {
                // The search for a further literal may pass white space and comments in vain.
                // Position and line are then both restored, as the main loop will pass the same
                // newlines again and would count them twice.
                const int mark = c.i;
                const int markLine = c.line;
                c.skipSpaceAndComments();
                QString next;
                if (!readCppString(c, &next)) {
                    c.i = mark;
                    c.line = markLine;
                    break;
                }
                // Two literals "中" and "文" on successive lines become one text "中文", reported on
                // the line of the first.
                text += next;
            }
            if (holdsChinese(text))
                out.append({text, line});
            continue;
        }
        // Consumes the whole word, so that its last letters cannot be taken for a string prefix on
        // the next round.
        if (isIdentifierChar(ch)) {
            while (!c.atEnd() && isIdentifierChar(c.at()))
                c.advance();
            continue;
        }
        c.advance();
    }
    return out;
}

QList<Literal> scanJson(const QByteArray &json)
{
    // Only string values are collected, never keys. Objects are walked in the key order of
    // QJsonObject, which need not be the file's order. JSON that does not parse yields an empty
    // list without an error.
    QList<Literal> out;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const QString raw = QString::fromUtf8(json);
    // A std::function because the lambda has to call itself for nested arrays and objects.
    std::function<void(const QJsonValue &)> walk = [&](const QJsonValue &value) {
        if (value.isString()) {
            const QString text = value.toString();
            if (!holdsChinese(text))
                return;
            // The line of the value as written (JSON escapes of a quote or a
            // backslash aside, the texts stand in the file as they read).
            const QString written = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
            // Searches with the quotes first, so that a text is not found inside a longer one; the
            // bare text is the second try.
            int at = raw.indexOf(QString::fromUtf8(written.toUtf8()));
            if (at < 0)
                at = raw.indexOf(text);
            out.append({text, at < 0 ? 0 : int(raw.left(at).count(QLatin1Char('\n'))) + 1});
        } else if (value.isArray()) {
            for (const QJsonValue &item : value.toArray())
                walk(item);
        } else if (value.isObject()) {
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                walk(it.value());
        }
    };
    if (document.isObject())
        walk(document.object());
    else if (document.isArray())
        walk(document.array());
    return out;
}

QStringList interfaceFolders()
{
    return {QStringLiteral("qml")};
}

QStringList programFolders()
{
    return {QStringLiteral("app"),     QStringLiteral("controller"), QStringLiteral("services"),
            QStringLiteral("install"), QStringLiteral("creator"),    QStringLiteral("servers"),
            QStringLiteral("platform"), QStringLiteral("editor3d"),  QStringLiteral("converter"),
            QStringLiteral("updater"), QStringLiteral("net"),        QStringLiteral("json")};
}

// This folder lies within "creator", which is also a program folder; the two do not overlap
// because sourceFiles filters each kind by file extension.
QStringList templateFolders()
{
    return {QStringLiteral("creator/device-templates")};
}

QList<Exemption> readExemptions(const QByteArray &json, QString *error)
{
    QList<Exemption> exemptions;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Both failures return an empty list, as a valid empty array does, so callers have to look at
    // *error to tell them apart. It is written only on failure; clear it before the call.
    if (!document.isArray()) {
        if (error)
            *error = QStringLiteral("exemption list is not a JSON array: %1").arg(parseError.errorString());
        return {};
    }
    for (const QJsonValue &value : document.array()) {
        const QJsonObject object = value.toObject();
        Exemption exemption;
        for (const QJsonValue &file : object.value(QStringLiteral("files")).toArray())
            exemption.files.append(file.toString());
        for (const QJsonValue &text : object.value(QStringLiteral("texts")).toArray())
            exemption.texts.append(text.toString());
        exemption.reason = object.value(QStringLiteral("reason")).toString();
        // One incomplete entry rejects the whole list. An element that is no object ends up here
        // too, since it converts to an empty object without files.
        if (exemption.files.isEmpty() || exemption.texts.isEmpty() || exemption.reason.trimmed().isEmpty()) {
            if (error)
                *error = QStringLiteral("every exemption needs files, texts and a reason");
            return {};
        }
        exemptions.append(exemption);
    }
    return exemptions;
}

namespace {

struct SourceFile
{
    QString relative;
    Origin origin;
};

QList<SourceFile> sourceFiles(const QString &root)
{
    QList<SourceFile> files;
    auto add = [&](const QStringList &folders, const QStringList &patterns, Origin origin,
                   const QStringList &skippedFolders) {
        QStringList found;
        for (const QString &folder : folders) {
            QDirIterator it(QDir(root).filePath(folder), patterns, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString relative = QDir(root).relativeFilePath(it.next());
                bool skipped = false;
                // The added slash keeps the match to whole folder names: "qml/assets" skips
                // "qml/assets/a.js" but not "qml/assets2/a.js".
                for (const QString &skip : skippedFolders)
                    skipped = skipped || relative.startsWith(skip + QLatin1Char('/'));
                if (!skipped)
                    found.append(relative);
            }
        }
        // QDirIterator promises no order; sorting makes the order of the collected texts, and so
        // of the skeleton, the same on every run.
        std::sort(found.begin(), found.end());
        for (const QString &relative : std::as_const(found))
            files.append({relative, origin});
    };
    // The order of these three calls matters: collect() gives a text the origin of the first file
    // that holds it, so one found in both QML and C++ counts as an interface text.
    add(interfaceFolders(), {QStringLiteral("*.qml"), QStringLiteral("*.js"), QStringLiteral("*.mjs")},
        Origin::Interface, {QStringLiteral("qml/languages"), QStringLiteral("qml/assets")});
    add(programFolders(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, Origin::Program, {});
    add(templateFolders(), {QStringLiteral("*.json")}, Origin::Template, {});
    return files;
}

QString codeOnLine(const QString &source, int line)
{
    int start = 0;
    for (int n = 1; n < line && start >= 0; ++n) {
        start = source.indexOf(QLatin1Char('\n'), start);
        if (start >= 0)
            ++start;
    }
    if (start < 0)
        return {};
    const int end = source.indexOf(QLatin1Char('\n'), start);
    QString code = source.mid(start, end < 0 ? -1 : end - start).trimmed();
    if (code.size() > 200)
        code = code.left(199) + QChar(0x2026);
    return code;
}

} // namespace

Collection collect(const QString &sourceRoot, const QList<Exemption> &exemptions)
{
    Collection result;
    // Maps a text to its index in result.texts. Indexes stay valid while the list grows, which
    // pointers to its elements would not.
    QHash<QString, int> indexOf;
    QHash<QString, int> exemptedOccurrencesOf;
    // Keys are file and text joined by a newline. The checks at the end must build them the same
    // way.
    QSet<QString> usedExemptions;

    for (const SourceFile &file : sourceFiles(sourceRoot)) {
        QFile input(QDir(sourceRoot).filePath(file.relative));
        if (!input.open(QIODevice::ReadOnly)) {
            result.errors.append(QStringLiteral("cannot read %1").arg(file.relative));
            continue;
        }
        const QByteArray bytes = input.readAll();
        const QString source = QString::fromUtf8(bytes);
        QList<Literal> literals;
        switch (file.origin) {
        case Origin::Interface: literals = scanScript(source); break;
        case Origin::Program: literals = scanCpp(source); break;
        case Origin::Template: literals = scanJson(bytes); break;
        }
        for (const Literal &literal : std::as_const(literals)) {
            bool exempt = false;
            for (const Exemption &exemption : exemptions) {
                // The path must equal the one relative to the source root, with forward slashes,
                // and the text must equal the whole decoded literal; a part of it does not match.
                if (exemption.files.contains(file.relative) && exemption.texts.contains(literal.text)) {
                    exempt = true;
                    usedExemptions.insert(file.relative + QLatin1Char('\n') + literal.text);
                }
            }
            if (exempt) {
                ++result.exemptedOccurrences;
                ++exemptedOccurrencesOf[literal.text];
                continue;
            }
            const Occurrence occurrence{file.relative, literal.line, codeOnLine(source, literal.line)};
            const auto found = indexOf.constFind(literal.text);
            if (found != indexOf.cend()) {
                result.texts[*found].occurrences.append(occurrence);
                continue;
            }
            // The size before the append is the index the new text gets, so this line has to stay
            // ahead of the next.
            indexOf.insert(literal.text, int(result.texts.size()));
            result.texts.append({literal.text, file.origin, {occurrence}});
        }
    }

    for (const Text &text : std::as_const(result.texts)) {
        switch (text.origin) {
        case Origin::Interface: ++result.interfaceTexts; break;
        case Origin::Program: ++result.programTexts; break;
        case Origin::Template: ++result.templateTexts; break;
        }
    }
    for (auto it = exemptedOccurrencesOf.cbegin(); it != exemptedOccurrencesOf.cend(); ++it) {
        // A text exempted in one file but found unexempted in another is still in result.texts, so
        // it adds to the exempted occurrences but not to the exempted texts.
        if (!indexOf.contains(it.key()))
            ++result.exemptedTexts;
    }
    // A stale entry (a text no longer in any of its files, or a file that
    // holds none of its texts) is reported so the list stays reviewed.
    for (const Exemption &exemption : exemptions) {
        for (const QString &text : exemption.texts) {
            bool used = false;
            for (const QString &file : exemption.files)
                used = used || usedExemptions.contains(file + QLatin1Char('\n') + text);
            if (!used)
                result.errors.append(QStringLiteral("exempted text found in none of its files: %1").arg(text));
        }
        for (const QString &file : exemption.files) {
            bool used = false;
            for (const QString &text : exemption.texts)
                used = used || usedExemptions.contains(file + QLatin1Char('\n') + text);
            if (!used)
                result.errors.append(QStringLiteral("exemption names a file without its texts: %1").arg(file));
        }
    }
    return result;
}

namespace {

bool readTranslations(const QString &path, QHash<QString, QString> *table, QString *code, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("%1 is not a JSON object: %2").arg(path, parseError.errorString());
        return false;
    }
    const QJsonObject root = document.object();
    // An underscore form is brought to the hyphen form, "zh_CN" to "zh-CN", so that checkPack can
    // compare it. Callers that do not want the code pass null.
    if (code)
        *code = root.value(QStringLiteral("meta")).toObject().value(QStringLiteral("code")).toString().trimmed()
                    .replace(QLatin1Char('_'), QLatin1Char('-'));
    const QJsonObject translations = root.value(QStringLiteral("translations")).toObject();
    // Adds to the table without clearing it, and skips values that are not strings. A file without
    // "translations" adds nothing and still succeeds.
    for (auto it = translations.begin(); it != translations.end(); ++it) {
        if (it.value().isString())
            table->insert(it.key(), it.value().toString());
    }
    return true;
}

} // namespace

bool readPack(const QString &path, Pack *pack, QString *error)
{
    pack->path = path;
    // Cleared first because readTranslations only inserts; a reused Pack would otherwise keep
    // entries of the file read before. After a failure the pack may be partly filled and should
    // not be used.
    pack->translations.clear();
    if (!readTranslations(path, &pack->translations, &pack->code, error))
        return false;
    const QFileInfo info(path);
    // The overlay sits beside the pack: "en.json" is joined by "en.runtime.json". Having none is
    // no error, but one that exists and cannot be read fails the whole pack.
    const QString overlay = info.dir().filePath(info.completeBaseName() + QStringLiteral(".runtime.json"));
    if (QFileInfo::exists(overlay)) {
        QHash<QString, QString> overlaid;
        // Passes null for the code, so the language is always that of the main file.
        if (!readTranslations(overlay, &overlaid, nullptr, error))
            return false;
        // Overlay entries win over the pack's own, including empty ones, which checkPack then sees
        // as untranslated.
        for (auto it = overlaid.cbegin(); it != overlaid.cend(); ++it)
            pack->translations.insert(it.key(), it.value());
    }
    return true;
}

PackReport checkPack(const Pack &pack, const QList<Text> &texts)
{
    PackReport report;
    // The texts are their own translation in this language, so nothing can be missing from its
    // pack; the entries it does have are still checked for placeholders below.
    const bool sourceLanguage = pack.code.compare(QLatin1String("zh-CN"), Qt::CaseInsensitive) == 0;
    if (!sourceLanguage) {
        for (const Text &text : texts) {
            // An absent entry and an empty one are treated alike, so an unfilled skeleton reports
            // all its texts as missing.
            if (pack.translations.value(text.text).isEmpty())
                report.missing.append(text.text);
        }
    }

    // Hash order varies, so the keys are sorted to keep the report stable. Each entry of the pack
    // is checked, even when its source is not among the texts.
    QStringList sources = pack.translations.keys();
    std::sort(sources.begin(), sources.end());
    for (const QString &source : std::as_const(sources)) {
        const QString translation = pack.translations.value(source);
        if (translation.isEmpty())
            continue;
        QMap<int, int> wanted;
        for (int number : placeholders(source))
            ++wanted[number];
        // A counted word ("{%1|group|groups}") names its count's place
        // without filling it; it has two forms, or three.
        static const QRegularExpression countedWord(QStringLiteral(R"re(\{%([1-9][0-9]*)((?:\|[^|{}]*)+)\})re"));
        QString filled = translation;
        QStringList problems;
        const auto name = [](int number) { return QLatin1Char('%') + QString::number(number); };
        for (auto match = countedWord.globalMatch(translation); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            const int number = found.captured(1).toInt();
            // Every form starts with a bar, so the bars give the number of forms: "|group|groups"
            // has 2.
            const qsizetype forms = found.captured(2).count(QLatin1Char('|'));
            if (!wanted.contains(number))
                problems.append(QStringLiteral("a word counts %1, which is not in the source").arg(name(number)));
            // Both values go into one arg() call, which fills them in a single pass. In a chain,
            // the "%1" that name() puts in would be taken for a marker by the second call.
            if (forms != 2 && forms != 3)
                problems.append(QStringLiteral("a word counted by %1 has %2 forms").arg(name(number), QString::number(forms)));
        }
        // Counted words go before the placeholders are counted. In "%1 {%1|group|groups}" only the
        // first %1 remains, so it is given once; "{%1|group|groups}" alone would report %1 as
        // missing.
        filled.remove(countedWord);
        QMap<int, int> given;
        for (int number : placeholders(filled))
            ++given[number];
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
            const int count = given.value(it.key());
            if (count == 0)
                problems.append(name(it.key()) + QLatin1String(" is missing"));
            else if (count > std::max(1, it.value()))
                problems.append(name(it.key()) + QStringLiteral(" appears %1 times").arg(count));
        }
        for (auto it = given.cbegin(); it != given.cend(); ++it) {
            if (!wanted.contains(it.key()))
                problems.append(name(it.key()) + QLatin1String(" is not in the source"));
        }
        if (!problems.isEmpty())
            report.mismatches.append({source, translation, problems.join(QStringLiteral("; "))});
    }
    return report;
}

QString contextLine(const Text &text)
{
    if (text.occurrences.isEmpty())
        return {};
    const Occurrence &first = text.occurrences.constFirst();
    // The code is filled in last, so any "%1" it contains is left as it stands.
    QString line = QStringLiteral("%1:%2  %3").arg(first.file).arg(first.line).arg(first.code);
    if (text.occurrences.size() > 1)
        line += QStringLiteral("  (+%1 more)").arg(text.occurrences.size() - 1);
    return line;
}

namespace {

QByteArray jsonString(const QString &text)
{
    // A QJsonDocument holds only an array or an object, so the text is wrapped in an array and the
    // brackets are cut off again: ["a"] becomes "a", quoted and escaped.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

QByteArray skeleton(const QList<Text> &texts)
{
    // Written by hand so the texts keep the order in which the sources hold
    // them; a QJsonObject would sort them.
    QByteArray out = "{\n  \"translations\": {";
    // The comma goes in front of each entry but the first, so no trailing comma is left, which
    // JSON would not accept. Without texts both objects close on the same line as {}.
    for (qsizetype n = 0; n < texts.size(); ++n)
        out += (n == 0 ? "\n    " : ",\n    ") + jsonString(texts.at(n).text) + ": \"\"";
    out += texts.isEmpty() ? "},\n  \"contexts\": {" : "\n  },\n  \"contexts\": {";
    // The contexts repeat the texts as keys, each with the place of its first occurrence, to help
    // whoever translates. readTranslations ignores this object when the file is read as a pack.
    for (qsizetype n = 0; n < texts.size(); ++n)
        out += (n == 0 ? "\n    " : ",\n    ") + jsonString(texts.at(n).text) + ": " + jsonString(contextLine(texts.at(n)));
    out += texts.isEmpty() ? "}\n}\n" : "\n  }\n}\n";
    return out;
}

} // namespace I18nTexts
