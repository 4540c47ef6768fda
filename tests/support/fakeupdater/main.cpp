// Fake TarsennUpdater for launcher tests: records how it was started and exits.
//
// Environment:
//   TARSENN_FAKE_UPDATER_RECORD     where the JSON record goes
//                                   (default: fake-updater-record.json beside the program)
//   TARSENN_FAKE_UPDATER_EXIT_CODE  exit code (default 0)
//
// The record is one JSON object, written atomically:
//   program, arguments (list as given), options (each "--name" followed by a
//   value that does not start with "--" maps to that value, a lone flag such
//   as "--skip-restart" maps to true), workingDirectory, pid, startedAt.
// A record that cannot be written ends the program with exit code 97.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);

    QJsonObject options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (!arg.startsWith(QLatin1String("--")))
            continue;
        if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--"))) {
            options.insert(arg, arguments[i + 1]);
            ++i;
        } else {
            options.insert(arg, true);
        }
    }

    QJsonObject record;
    record.insert(QStringLiteral("program"), QCoreApplication::applicationFilePath());
    record.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(arguments));
    record.insert(QStringLiteral("options"), options);
    record.insert(QStringLiteral("workingDirectory"), QDir::currentPath());
    record.insert(QStringLiteral("pid"), QCoreApplication::applicationPid());
    record.insert(QStringLiteral("startedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));

    QString recordPath = qEnvironmentVariable("TARSENN_FAKE_UPDATER_RECORD");
    if (recordPath.isEmpty())
        recordPath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fake-updater-record.json"));
    QSaveFile file(recordPath);
    const QByteArray bytes = QJsonDocument(record).toJson(QJsonDocument::Indented);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "fake updater: cannot write %s: %s\n", qPrintable(recordPath),
                     qPrintable(file.errorString()));
        return 97;
    }
    bool ok = false;
    const int code = qEnvironmentVariableIntValue("TARSENN_FAKE_UPDATER_EXIT_CODE", &ok);
    return ok ? code : 0;
}
