/*
 * Keeps registry-like values (key, name, data) in a text file, with a copy in memory that value()
 * reads. setValue and removeValue change that copy at once and also queue the change in m_pending.
 * sync() then takes the lock, reads the file afresh, replays the queue on it and writes the
 * result, so values another program stored meanwhile survive. When that fails, the queue is
 * dropped and memory goes back to what the file holds. parse and serialize are counterparts, and
 * apply is the one place where a change is carried out.
 */
#include "platform/registrystore.h"

#include "platform/hardwareprobe.h"
#include "platform/replacejournal.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace {

QMutex defaultPathMutex;
QString defaultPathOverride;

// Keys and names ignore case; the spelling stored first is the one that stays.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the
// closing quote.
bool readQuoted(const QByteArray &line, qsizetype &pos, QByteArray &out)
{
    if (pos >= line.size() || line.at(pos) != '"')
        return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
        const char c = line.at(pos++);
        // pos is already past the closing quote here, so the caller reads on from there.
        if (c == '"')
            return true;
        if (c != '\\') {
            out.append(c);
            continue;
        }
        if (pos >= line.size())
            return false;
        const char e = line.at(pos++);
        switch (e) {
        case '\\': out.append('\\'); break;
        case '"': out.append('"'); break;
        case 'n': out.append('\n'); break;
        case 'r': out.append('\r'); break;
        case 't': out.append('\t'); break;
        case 'x': {
            // pos stands on the first of two digits, and both must exist: "\x1f" gives 1 * 16 + 15
            // = 31.
            if (pos + 1 >= line.size())
                return false;
            const int hi = hexDigit(line.at(pos)), lo = hexDigit(line.at(pos + 1));
            if (hi < 0 || lo < 0)
                return false;
            out.append(char(hi * 16 + lo));
            pos += 2;
            break;
        }
        default:
            // An unknown escape fails the whole text, so that it is never stored in a changed
            // form.
            return false;
        }
    }
    return false;
}

// The counterpart of readQuoted. Escaping line breaks keeps a value on one line, which parse
// relies on because it splits the file at each one.
QByteArray quoted(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out.append('"');
    for (const char c : utf8) {
        // Where char is signed, the bytes of non-ASCII letters are negative and would be taken for
        // control characters; as unsigned they are 0x80 or more and pass unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') out.append("\\\\");
        else if (c == '"') out.append("\\\"");
        else if (c == '\n') out.append("\\n");
        else if (c == '\r') out.append("\\r");
        else if (c == '\t') out.append("\\t");
        else if (u < 0x20 || u == 0x7f) out.append("\\x").append(QByteArray::number(u, 16).rightJustified(2, '0'));
        else out.append(c);
    }
    out.append('"');
    return out;
}

std::optional<QVariant> parseData(const QByteArray &text)
{
    // Tested before the colon is looked for, since a quoted text may hold one itself. Anything but
    // blanks after the closing quote makes the line invalid.
    if (text.startsWith('"')) {
        qsizetype pos = 0;
        QByteArray out;
        if (!readQuoted(text, pos, out) || !text.mid(pos).trimmed().isEmpty())
            return std::nullopt;
        return QVariant(QString::fromUtf8(out));
    }
    const qsizetype colon = text.indexOf(':');
    if (colon < 0)
        return std::nullopt;
    const QByteArray type = text.left(colon).trimmed().toLower();
    const QByteArray body = text.mid(colon + 1).trimmed();
    bool ok = false;
    if (type == "dword") {
        const quint32 v = body.toUInt(&ok, 16);
        // At most 8 digits: "dword:0000000a" gives 10, while nine digits are refused even when the
        // leading ones are zeros.
        if (!ok || body.size() > 8)
            return std::nullopt;
        return QVariant(uint(v));
    }
    if (type == "qword") {
        const quint64 v = body.toULongLong(&ok, 16);
        if (!ok || body.size() > 16)
            return std::nullopt;
        return QVariant(qulonglong(v));
    }
    if (type == "hex") {
        QByteArray bytes;
        // Splitting an empty text would give one empty part, which the digit test refuses, so an
        // empty array needs its own case.
        if (body.isEmpty())
            return QVariant(bytes);
        for (const QByteArray &part : body.split(',')) {
            const QByteArray b = part.trimmed();
            if (b.size() != 2 || hexDigit(b.at(0)) < 0 || hexDigit(b.at(1)) < 0)
                return std::nullopt;
            bytes.append(char(hexDigit(b.at(0)) * 16 + hexDigit(b.at(1))));
        }
        return QVariant(bytes);
    }
    return std::nullopt;
}

// Expects data that normalized() or parseData() has brought to one of four types; a text takes the
// default branch. Numbers are padded to full width, so 255 becomes "dword:000000ff".
QByteArray serializeData(const QVariant &data)
{
    switch (data.typeId()) {
    case QMetaType::UInt:
        return "dword:" + QByteArray::number(data.toUInt(), 16).rightJustified(8, '0');
    case QMetaType::ULongLong:
        return "qword:" + QByteArray::number(data.toULongLong(), 16).rightJustified(16, '0');
    case QMetaType::QByteArray: {
        const QByteArray bytes = data.toByteArray();
        QByteArray out = "hex:";
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (i)
                out.append(',');
            out.append(QByteArray::number(static_cast<unsigned char>(bytes.at(i)), 16).rightJustified(2, '0'));
        }
        return out;
    }
    default:
        return quoted(data.toString());
    }
}

// Reduces data to the types the file can express, so value() gives the same type before a write
// and after the next load. True becomes 1, an int of -1 becomes 4294967295 (written as ffffffff),
// and types without a case of their own become text.
QVariant normalized(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return QVariant(uint(v.toBool() ? 1 : 0));
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Long: case QMetaType::ULong:
        return QVariant(uint(quint32(v.toLongLong())));
    case QMetaType::LongLong: case QMetaType::ULongLong:
        return QVariant(qulonglong(v.toULongLong()));
    case QMetaType::QByteArray:
        return v;
    default:
        return QVariant(v.toString());
    }
}

} // namespace

RegistryStore::RegistryStore(const QString &filePath, const QString &procRoot)
    : m_filePath(filePath), m_procRoot(procRoot)
{
    // A failed load leaves the store empty and usable, with the reason in m_errorText.
    load(m_sections);
}

RegistryStore::~RegistryStore()
{
    // Nobody can read the error of this last write; a caller that needs to know calls sync()
    // itself before.
    if (!m_pending.isEmpty())
        sync();
}

QString RegistryStore::defaultFilePath()
{
    {
        QMutexLocker lock(&defaultPathMutex);
        if (!defaultPathOverride.isEmpty())
            return defaultPathOverride;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Tarsenn/registry.ini");
}

void RegistryStore::setDefaultFilePath(const QString &path)
{
    QMutexLocker lock(&defaultPathMutex);
    // An empty path brings the standard location back. Stores that already exist keep the path
    // they were built with.
    defaultPathOverride = path;
}

QVariant RegistryStore::value(const QString &key, const QString &name) const
{
    for (const Section &s : m_sections) {
        if (!sameName(s.key, key))
            continue;
        for (const Value &v : s.values) {
            if (sameName(v.name, name))
                return v.data;
        }
    }
    // Reached only when the file has no such value, so a stored processor name wins over the
    // probed one. contains() sees the probed name too, while valueNames() lists stored values
    // only.
    if (sameName(key, QString(ProcessorKey)) && sameName(name, QString(ProcessorNameName))) {
        LinuxHardwareRoots roots;
        roots.proc = m_procRoot;
        const QString processor = LinuxHardwareProbe(roots).processorName();
        if (!processor.isEmpty())
            return processor;
    }
    return {};
}

bool RegistryStore::contains(const QString &key, const QString &name) const
{
    return value(key, name).isValid();
}

QStringList RegistryStore::valueNames(const QString &key) const
{
    QStringList names;
    for (const Section &s : m_sections) {
        if (!sameName(s.key, key))
            continue;
        for (const Value &v : s.values)
            names.append(v.name);
    }
    return names;
}

bool RegistryStore::setValue(const QString &key, const QString &name, const QVariant &data)
{
    const auto storable = [](const QString &t) {
        return !t.isEmpty() && !t.contains(QLatin1Char('\n')) && !t.contains(QLatin1Char('\r'));
    };
    // The key is written bare between brackets, so a line break in it would split its header. True
    // means the change was accepted and queued, not that it is in the file.
    if (!storable(key) || !storable(name) || key.trimmed().endsWith(QLatin1Char(']')) || !data.isValid())
        return false;
    const Change change { false, key.trimmed(), name, normalized(data) };
    apply(m_sections, change);
    m_pending.append(change);
    return true;
}

void RegistryStore::removeValue(const QString &key, const QString &name)
{
    // Queued even when memory has no such value, because the file may have gained it since the
    // last load.
    const Change change { true, key.trimmed(), name, {} };
    apply(m_sections, change);
    m_pending.append(change);
}

void RegistryStore::apply(QList<Section> &sections, const Change &change)
{
    auto section = std::find_if(sections.begin(), sections.end(),
                                [&](const Section &s) { return sameName(s.key, change.key); });
    if (change.remove) {
        // A section that loses its last value stays, and is written as a bare header.
        if (section != sections.end())
            section->values.removeIf([&](const Value &v) { return sameName(v.name, change.name); });
        return;
    }
    if (section == sections.end()) {
        sections.append(Section { change.key, {} });
        // append may move the list's storage, so the iterator is taken anew.
        section = sections.end() - 1;
    }
    for (Value &v : section->values) {
        if (sameName(v.name, change.name)) {
            v.data = change.data;
            return;
        }
    }
    section->values.append(Value { change.name, change.data });
}

// Skips lines it cannot read and goes on, returning false if there were any. Values go through
// apply, so of two lines whose names differ only in case the later data wins under the first
// spelling.
bool RegistryStore::parse(const QByteArray &text, QList<Section> &sections)
{
    bool clean = true;
    QString currentKey;
    bool inSection = false;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
            continue;
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            currentKey = QString::fromUtf8(trimmed.mid(1, trimmed.size() - 2)).trimmed();
            inSection = true;
            // A repeated header continues the section that already exists, so its values are
            // merged.
            if (std::none_of(sections.cbegin(), sections.cend(),
                             [&](const Section &s) { return sameName(s.key, currentKey); }))
                sections.append(Section { currentKey, {} });
            continue;
        }
        qsizetype pos = 0;
        QByteArray name;
        // A value before the first header has no key to belong to and is skipped.
        if (!inSection || !readQuoted(trimmed, pos, name)) {
            clean = false;
            continue;
        }
        while (pos < trimmed.size() && (trimmed.at(pos) == ' ' || trimmed.at(pos) == '\t'))
            ++pos;
        if (pos >= trimmed.size() || trimmed.at(pos) != '=') {
            clean = false;
            continue;
        }
        const std::optional<QVariant> data = parseData(trimmed.mid(pos + 1).trimmed());
        if (!data || name.isEmpty()) {
            clean = false;
            continue;
        }
        apply(sections, Change { false, currentKey, QString::fromUtf8(name), *data });
    }
    return clean;
}

// Writes only what the sections hold, so comment lines found in the file are lost; the first line
// is one that parse ignores.
QByteArray RegistryStore::serialize(const QList<Section> &sections)
{
    QByteArray out = "; Registry values of Tarsenn\n";
    for (const Section &s : sections) {
        out += "\n[" + s.key.toUtf8() + "]\n";
        for (const Value &v : s.values)
            out += quoted(v.name) + '=' + serializeData(v.data) + '\n';
    }
    return out;
}

bool RegistryStore::load(QList<Section> &sections)
{
    sections.clear();
    const FileSnapshot snapshot = readFileSnapshot(m_filePath, MaxFileSize);
    // No file yet is the normal first start and counts as an empty store. Other read errors return
    // false, which keeps writePending from replacing an unreadable file with an almost empty one.
    if (snapshot.error == SnapshotError::NotFound) {
        m_errorText.clear();
        return true;
    }
    if (!snapshot.ok()) {
        m_errorText = snapshot.errorText;
        return false;
    }
    // Lines that cannot be read are left out and vanish at the next write.
    if (parse(snapshot.data, sections))
        m_errorText.clear();
    else
        m_errorText = QStringLiteral("%1 holds lines that were skipped").arg(m_filePath);
    return true;
}

bool RegistryStore::sync()
{
    const bool written = writePending();
    if (!written) {
        // reload() overwrites m_errorText, so the reason for the failed write is saved across it.
        // The queued changes are gone after this; a caller that wants to retry must set them
        // again.
        const QString error = m_errorText;
        reload();
        m_errorText = error;
    }
    return written;
}

bool RegistryStore::writePending()
{
    // The folder comes first because the lock file lies in it.
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_errorText = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    // The journal's lock: whatever another program leaves at the lock path
    // (a pipe, a folder, a link) is taken over or named, never waited on.
    ReplaceJournal::Lock lock(m_filePath + QStringLiteral(".lock"));
    if (!lock.acquire(std::chrono::seconds(10))) {
        if (!lock.blockedBy().isEmpty())
            m_errorText = QStringLiteral("%1 is in the way; remove it").arg(lock.blockedBy());
        else if (lock.heldElsewhere())
            m_errorText = QStringLiteral("%1 is locked").arg(m_filePath);
        else
            m_errorText = QStringLiteral("cannot lock %1").arg(m_filePath);
        return false;
    }
    // Read under the lock: if two programs each set a different value, the second finds the first
    // one's in the file and writes both.
    QList<Section> fresh;
    if (!load(fresh))
        return false;
    // With nothing queued the file is not written, and sync() merely brings memory up to date with
    // it.
    if (!m_pending.isEmpty()) {
        for (const Change &change : std::as_const(m_pending))
            apply(fresh, change);
        QString error;
        if (!writeFileAtomically(m_filePath, serialize(fresh), 0600, &error)) {
            m_errorText = error;
            return false;
        }
        // Cleared only after the write succeeded. m_errorText may still name skipped lines from
        // the load above although the result is true.
        m_pending.clear();
    }
    m_sections = std::move(fresh);
    return true;
}

bool RegistryStore::reload()
{
    // Changes not yet synced are discarded, since memory is about to show the file alone.
    m_pending.clear();
    return load(m_sections);
}
