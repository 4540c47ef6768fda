// Fake game program for launcher tests: records how it was started and what
// launch data it received, then waits and exits as scripted.
//
// Environment:
//   OSTREL_APP_DATA              the launch data: Base64 of the launch configuration text
//   TARSENN_FAKE_GAME_RECORD     where the JSON record goes
//                                (default: fake-game-record.json beside the program)
//   TARSENN_FAKE_GAME_DELAY_MS   pause after writing the record (default 0)
//   TARSENN_FAKE_GAME_EXIT_CODE  exit code (default 0)
//   TARSENN_FAKE_GAME_CRASH      "1": abort after the pause, a crash exit
//   TARSENN_FAKE_GAME_EXPECT_KEY when set, the decoded text must be a JSON object
//                                whose "Key" equals this value; otherwise the
//                                program exits with 1 right after writing the
//                                record, the game's answer to launch data it rejects
// Arguments: "--expect-key=VALUE" does the same as TARSENN_FAKE_GAME_EXPECT_KEY
// (the launcher passes no arguments; tests starting the program directly may).
//
// The record is one JSON object, written atomically before the pause:
//   program, arguments, workingDirectory, pid, startedAt (ISO 8601 UTC),
//   appDataPresent (bool), appDataRaw (the variable's text),
//   decodedText (the Base64-decoded bytes as UTF-8, null when not Base64),
//   decodeError (text, empty when decoding worked),
//   launchData (the decoded text parsed as a JSON object, null otherwise),
//   keyOrder (the top-level keys in the order they are written),
//   keyAccepted (bool; null when no key is expected),
//   environmentNames (the names of the variables it was started with, sorted).
// A record that cannot be written ends the program with exit code 97.

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

namespace {

// Top-level keys of a JSON object text in written order (QJsonObject sorts them).
QJsonArray topLevelKeys(const QByteArray &text)
{
    QJsonArray keys;
    int depth = 0;
    bool inString = false;
    qsizetype stringStart = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
                if (depth == 1) {
                    qsizetype j = i + 1;
                    while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r'))
                        ++j;
                    if (j < text.size() && text[j] == ':') {
                        const QByteArray quoted = text.mid(stringStart, i - stringStart + 1);
                        const QJsonDocument doc = QJsonDocument::fromJson("[" + quoted + "]");
                        keys.append(doc.array().at(0));
                    }
                }
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            stringStart = i;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return keys;
}

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    QString expectedKey = qEnvironmentVariable("TARSENN_FAKE_GAME_EXPECT_KEY");
    const QStringList arguments = app.arguments().mid(1);
    for (const QString &arg : arguments) {
        if (arg.startsWith(QLatin1String("--expect-key=")))
            expectedKey = arg.mid(13);
    }

    QJsonObject record;
    record.insert(QStringLiteral("program"), QCoreApplication::applicationFilePath());
    record.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(arguments));
    record.insert(QStringLiteral("workingDirectory"), QDir::currentPath());
    record.insert(QStringLiteral("pid"), QCoreApplication::applicationPid());
    record.insert(QStringLiteral("startedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));

    const bool present = qEnvironmentVariableIsSet("OSTREL_APP_DATA");
    const QByteArray raw = qgetenv("OSTREL_APP_DATA");
    record.insert(QStringLiteral("appDataPresent"), present);
    record.insert(QStringLiteral("appDataRaw"), QString::fromLatin1(raw));

    QJsonObject launchData;
    bool parsed = false;
    const auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
    if (!present || raw.isEmpty()) {
        record.insert(QStringLiteral("decodedText"), QJsonValue::Null);
        record.insert(QStringLiteral("decodeError"), QStringLiteral("no launch data"));
        record.insert(QStringLiteral("keyOrder"), QJsonArray());
    } else if (!decoded) {
        record.insert(QStringLiteral("decodedText"), QJsonValue::Null);
        record.insert(QStringLiteral("decodeError"), QStringLiteral("not Base64"));
        record.insert(QStringLiteral("keyOrder"), QJsonArray());
    } else {
        record.insert(QStringLiteral("decodedText"), QString::fromUtf8(decoded.decoded));
        record.insert(QStringLiteral("decodeError"), QString());
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(decoded.decoded, &error);
        parsed = error.error == QJsonParseError::NoError && doc.isObject();
        if (parsed)
            launchData = doc.object();
        else
            record.insert(QStringLiteral("decodeError"), QStringLiteral("not a JSON object: %1").arg(error.errorString()));
        record.insert(QStringLiteral("keyOrder"), topLevelKeys(decoded.decoded));
    }
    record.insert(QStringLiteral("launchData"), parsed ? QJsonValue(launchData) : QJsonValue(QJsonValue::Null));
    QStringList names = QProcessEnvironment::systemEnvironment().keys();
    names.sort();
    record.insert(QStringLiteral("environmentNames"), QJsonArray::fromStringList(names));

    bool rejected = false;
    if (expectedKey.isEmpty()) {
        record.insert(QStringLiteral("keyAccepted"), QJsonValue::Null);
    } else {
        const bool accepted = parsed && launchData.value(QStringLiteral("Key")).toString() == expectedKey;
        record.insert(QStringLiteral("keyAccepted"), accepted);
        rejected = !accepted;
    }

    QString recordPath = qEnvironmentVariable("TARSENN_FAKE_GAME_RECORD");
    if (recordPath.isEmpty())
        recordPath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fake-game-record.json"));
    QSaveFile file(recordPath);
    const QByteArray bytes = QJsonDocument(record).toJson(QJsonDocument::Indented);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "fake game: cannot write %s: %s\n", qPrintable(recordPath), qPrintable(file.errorString()));
        return 97;
    }

    if (rejected)
        return 1;

    const int delayMs = envInt("TARSENN_FAKE_GAME_DELAY_MS", 0);
    if (delayMs > 0)
        QThread::msleep(static_cast<unsigned long>(delayMs));
    if (qEnvironmentVariable("TARSENN_FAKE_GAME_CRASH") == QLatin1String("1")) {
        const rlimit noCore{0, 0}; // a scripted crash needs no core file
        setrlimit(RLIMIT_CORE, &noCore);
        std::abort();
    }
    return envInt("TARSENN_FAKE_GAME_EXIT_CODE", 0);
}
