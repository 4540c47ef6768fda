// Every shipped language pack carries every text the launcher shows, and
// every translation keeps its source's placeholders. A failure names the
// missing texts (with where each is used) and each placeholder mismatch;
// `tarsenn-i18n missing <code>` prints what a pack lacks as a skeleton.
#include "textcollector.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace I18nTexts;

namespace {

// One line per text: JSON's quoting shows line breaks and quotes.
QString quoted(const QString &text)
{
    // JSON needs a container here, so the text goes into a one-element array. Compact output is
    // ["text"], and cutting the first and last byte leaves the quoted text alone.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

class LanguagePacksTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void packIsComplete_data();
    void packIsComplete();

private:
    // The path is fixed at build time and points into the source tree, so the test reads the packs
    // and exemptions there.
    QString m_root = QStringLiteral(TARSENN_SOURCE_DIR);
    // Filled once in initTestCase and then shared by every pack's row.
    Collection m_collection;
};

// QtTest runs no further test when this one fails, so packIsComplete does not compare packs with a
// partial collection.
void LanguagePacksTest::initTestCase()
{
    QFile file(QDir(m_root).filePath(QStringLiteral("tools/i18n/exemptions.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString error;
    const QList<Exemption> exemptions = readExemptions(file.readAll(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_collection = collect(m_root, exemptions);
    QVERIFY2(m_collection.errors.isEmpty(), qPrintable(m_collection.errors.join(u'\n')));
    // With no texts collected, no pack could lack one and each row would pass without checking
    // anything.
    QVERIFY(!m_collection.texts.isEmpty());
}

void LanguagePacksTest::packIsComplete_data()
{
    QTest::addColumn<QString>("path");
    const QDir folder(QDir(m_root).filePath(QStringLiteral("qml/languages")));
    const QFileInfoList packs = folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    int rows = 0;
    for (const QFileInfo &pack : packs) {
        // Overlays are not complete packs. The complete base name of en-US.runtime.json is
        // "en-US.runtime", which ends in the marker.
        if (pack.completeBaseName().endsWith(QLatin1String(".runtime"), Qt::CaseInsensitive))
            continue;
        QTest::newRow(qPrintable(pack.completeBaseName())) << pack.absoluteFilePath();
        ++rows;
    }
    // A wrong or emptied folder would yield too few rows and pass quietly.
    QVERIFY(rows >= 9);
}

void LanguagePacksTest::packIsComplete()
{
    QFETCH(QString, path);
    Pack pack;
    QString error;
    QVERIFY2(readPack(path, &pack, &error), qPrintable(error));
    const PackReport report = checkPack(pack, m_collection.texts);

    QStringList problems;
    if (!report.missing.isEmpty()) {
        problems.append(QStringLiteral("%1 texts missing:").arg(report.missing.size()));
        // Walks the collected texts rather than the missing ones, because contextLine needs the
        // whole Text record to say where it is used.
        for (const Text &text : std::as_const(m_collection.texts)) {
            if (report.missing.contains(text.text))
                problems.append(QStringLiteral("  %1    [%2]").arg(quoted(text.text), contextLine(text)));
        }
    }
    for (const PlaceholderMismatch &mismatch : report.mismatches)
        problems.append(QStringLiteral("placeholders of %1 -> %2: %3")
                            .arg(quoted(mismatch.source), quoted(mismatch.translation), mismatch.problem));
    // Problems are gathered first, so one run shows everything a pack lacks.
    QVERIFY2(problems.isEmpty(), qPrintable(pack.code + QLatin1Char('\n') + problems.join(u'\n')));
}

QTEST_GUILESS_MAIN(LanguagePacksTest)

#include "tst_languagepacks.moc"
