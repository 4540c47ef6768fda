/*
 * Turns the updater's argument list into a lookup table and derives the process id and folder
 * paths a run works with. The table is filled once by fromArguments, and the accessors look values
 * up in it on request, so a malformed value shows up only when it is read. The path helpers work
 * purely on text and never touch the disk.
 */
#include "updater/updateroptions.h"

#include <QDir>

namespace updater {

UpdaterOptions UpdaterOptions::fromArguments(const QStringList &arguments)
{
    UpdaterOptions options;
    // Index 0 is the program itself. A value is never checked for looking like a key, so one
    // missing value shifts every later pair.
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2)
        options.m_table.insert(arguments.at(i), arguments.at(i + 1));
    return options;
}

QString UpdaterOptions::optionValue(const QString &key) const
{
    return m_table.value(key);
}

bool UpdaterOptions::skipRestart() const
{
    return optionValue(QStringLiteral("--skip-restart")) == QLatin1String("1");
}

quint32 UpdaterOptions::waitPid() const
{
    return parseProcessId(optionValue(QStringLiteral("--wait-pid")));
}

bool UpdaterOptions::hasRequired() const
{
    return !source().isEmpty() && !target().isEmpty() && !restart().isEmpty();
}

quint32 parseProcessId(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto isBlank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
    };
    while (i < n && isBlank(text.at(i)))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    quint64 value = 0;
    bool overflow = false;
    bool anyDigit = false;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        anyDigit = true;
        if (!overflow) {
            value = value * 10 + (c - u'0');
            // Checked after each digit, so value stays far below the 64-bit limit however long the
            // text is.
            if (value > 0xFFFFFFFFull)
                overflow = true;
        }
    }
    if (!anyDigit)
        return 0;
    // Saturation ignores the sign.
    if (overflow)
        return 0xFFFFFFFFu;
    const quint32 v = quint32(value);
    // Negation wraps modulo 2^32: "-5" gives 4294967291, which waitForProcessExit reports as
    // ended.
    return negative ? quint32(0u - v) : v;
}

bool isPathSeparator(QChar c)
{
#ifdef Q_OS_WIN
    return c == u'/' || c == u'\\';
#else
    return c == u'/';
#endif
}

QString joinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    if (isPathSeparator(folder.back()))
        return folder + name;
    return folder + QDir::separator() + name;
}

QString parentPath(const QString &path)
{
    qsizetype end = path.size();
    // Keep a lone root separator: the parent of "/" is "/" itself.
    while (end > 1 && isPathSeparator(path.at(end - 1)))
        --end;
    qsizetype cut = end - 1;
    while (cut >= 0 && !isPathSeparator(path.at(cut)))
        --cut;
    if (cut < 0)
        return QString();
    // The parent is the root: "/a" gives "/", where the code below would give an empty text.
    if (cut == 0)
        return path.left(1);
    // Drop the separators between the parent and the last element.
    qsizetype parentEnd = cut;
    // For "/a//b", cut is 3 and parentEnd drops to 2, giving "/a".
    while (parentEnd > 1 && isPathSeparator(path.at(parentEnd - 1)))
        --parentEnd;
    return path.left(parentEnd);
}

QString backupFolderFor(const QString &source, const QString &cleanup)
{
    if (!cleanup.isEmpty())
        return joinPath(cleanup, QStringLiteral("backup"));
    // A bare relative source has an empty parent, so the result is then plain "backup".
    return joinPath(parentPath(source), QStringLiteral("backup"));
}

} // namespace updater
