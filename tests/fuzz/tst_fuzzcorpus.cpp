// Feeds every file of every fuzz target's corpus to the target once, so the
// normal build (and CI) replays the corpora without clang or libFuzzer.
#include "fuzztarget.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Qt Test runs the private slots in the order they are declared: the set-up comes first, then the
// check of the folders, then replay() once for each row of replay_data().
class FuzzCorpusTest : public QObject
{
    Q_OBJECT

private:
    static QString corpusRoot() { return QStringLiteral(TARSENN_FUZZ_CORPUS_DIR); }

    // Returns null for a name that is not registered; replay() checks for that before calling.
    static FuzzTargetFunction targetNamed(const QString &name)
    {
        for (const auto &target : FuzzSupport::registeredTargets()) {
            if (target.first == name)
                return target.second;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!FuzzSupport::scratchFolder().isEmpty());
        FuzzSupport::initialise();
        // With no target registered, replay() would have no rows and nothing would be tested.
        QVERIFY(!FuzzSupport::registeredTargets().isEmpty());
    }

    // A target without seeds would replay nothing, and a corpus folder
    // without a target is a misspelt name.
    void corporaMatchTargets()
    {
        QStringList targets;
        for (const auto &target : FuzzSupport::registeredTargets()) {
            // Two targets of one name would share a corpus folder, and targetNamed() would find
            // only the first.
            QVERIFY2(!targets.contains(target.first), qPrintable(target.first));
            targets.append(target.first);
            const QDir corpus(corpusRoot() + QLatin1Char('/') + target.first);
            QVERIFY2(!corpus.entryList(QDir::Files).isEmpty(), qPrintable(target.first + QStringLiteral(" has no corpus")));
        }
        const QStringList folders = QDir(corpusRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &folder : folders)
            QVERIFY2(targets.contains(folder), qPrintable(folder + QStringLiteral(" has no target")));
    }

    void replay_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("path");
        for (const auto &target : FuzzSupport::registeredTargets()) {
            const QDir corpus(corpusRoot() + QLatin1Char('/') + target.first);
            // Sorted by name so the rows keep a stable order; a row's tag reads like
            // "replyhandlers/devplatform-wallet".
            for (const QString &file : corpus.entryList(QDir::Files, QDir::Name)) {
                const QString tag = target.first + QLatin1Char('/') + file;
                QTest::newRow(qPrintable(tag)) << target.first << corpus.filePath(file);
            }
        }
    }

    void replay()
    {
        QFETCH(QString, target);
        QFETCH(QString, path);
        const FuzzTargetFunction function = targetNamed(target);
        QVERIFY(function);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QByteArray input = file.readAll();
        function(input);
        // Files left by one input must not influence the next row, which may belong to another
        // target.
        FuzzSupport::clearScratchFolder();
    }
};

QTEST_GUILESS_MAIN(FuzzCorpusTest)
#include "tst_fuzzcorpus.moc"
