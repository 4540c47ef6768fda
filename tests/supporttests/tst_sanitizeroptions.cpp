// The sanitizers' option lists that dev.sh hands the tests, as the programs
// that run as another user must rewrite them: the suppression file is found
// however its path is written, and only that option changes.
#include "tests/support/testsupport.h"

#include <QTest>

class tst_SanitizerOptions : public QObject
{
    Q_OBJECT

private slots:
    void suppressionFileIsFoundAndReplaced_data();
    void suppressionFileIsFoundAndReplaced();
};

void tst_SanitizerOptions::suppressionFileIsFoundAndReplaced_data()
{
    // One row holds the input list, the bare path that must be read out of it, and the list
    // expected after that path is swapped for /tmp/copy.supp.
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("replaced");

    const QString deep = QStringLiteral("/home/a player/My Projects/文档 и файлы/tarsenn/tests/sanitizers/lsan.supp");
    QTest::newRow("quoted path with blanks, as dev.sh writes it")
        << QStringLiteral("suppressions=\"%1\":print_suppressions=0").arg(deep) << deep
        << QStringLiteral("suppressions=\"/tmp/copy.supp\":print_suppressions=0");
    // The colon inside the quotes belongs to the path, while the one after detect_leaks=1
    // separates options. Single quotes come back as double ones.
    QTest::newRow("single quotes, a colon in the path")
        << QStringLiteral("detect_leaks=1:suppressions='/srv/a:b/lsan.supp'") << QStringLiteral("/srv/a:b/lsan.supp")
        << QStringLiteral("detect_leaks=1:suppressions=\"/tmp/copy.supp\"");
    // Without quotes the value runs to the next separator, so verbosity=1 must survive untouched;
    // the new path is quoted even though the old one was not.
    QTest::newRow("bare path, after another option")
        << QStringLiteral("print_suppressions=0:suppressions=/work/lsan.supp:verbosity=1")
        << QStringLiteral("/work/lsan.supp")
        << QStringLiteral("print_suppressions=0:suppressions=\"/tmp/copy.supp\":verbosity=1");
    QTest::newRow("separated by a comma") << QStringLiteral("verbosity=0,suppressions=/w/l.supp")
                                          << QStringLiteral("/w/l.supp")
                                          << QStringLiteral("verbosity=0,suppressions=\"/tmp/copy.supp\"");
    // print_suppressions ends in the wanted name, so a plain text search would take its 0 for a
    // file. An empty path means that the list has no such option.
    QTest::newRow("an option whose name ends alike is no file")
        << QStringLiteral("print_suppressions=0") << QString() << QStringLiteral("print_suppressions=0");
    QTest::newRow("none") << QString() << QString() << QString();
}

void tst_SanitizerOptions::suppressionFileIsFoundAndReplaced()
{
    QFETCH(QString, options);
    QFETCH(QString, file);
    QFETCH(QString, replaced);
    QCOMPARE(TestSupport::sanitizerSuppressionsFile(options), file);
    const QString rewritten = TestSupport::withSanitizerSuppressionsFile(options, QStringLiteral("/tmp/copy.supp"));
    QCOMPARE(rewritten, replaced);
    // Reading the rewritten list back proves that the added quotes are understood. With no file
    // there is nothing to read back, as the list stays unchanged.
    if (!file.isEmpty())
        QCOMPARE(TestSupport::sanitizerSuppressionsFile(rewritten), QStringLiteral("/tmp/copy.supp"));
}

QTEST_GUILESS_MAIN(tst_SanitizerOptions)
#include "tst_sanitizeroptions.moc"
