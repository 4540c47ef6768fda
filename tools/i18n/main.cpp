// tarsenn-i18n: lists the texts the launcher shows and checks the language
// packs against them.
//
//   tarsenn-i18n texts                every collected text, as a pack skeleton
//   tarsenn-i18n missing en-GB        the texts that pack lacks, as a skeleton
//   tarsenn-i18n check [en-GB ...]    missing texts and placeholder mismatches
//                                     of the named packs (all when none named)
//   tarsenn-i18n stats                how many texts each kind of source gives
//
// --source DIR reads another checkout than the one the tool was built from.
#include "textcollector.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

namespace {

// The stream is buffered and is flushed when it is destroyed at normal program exit. Output and
// error text are buffered separately, so their relative order on a terminal is not fixed.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Returns the exit code for a call that can't be carried out, so main can return it directly. Code
// 1 is kept for problems found in the texts or packs.
int usage()
{
    err() << "usage: tarsenn-i18n [--source DIR] texts | missing PACK | check [PACK...] | stats\n"
             "PACK is a code of qml/languages (en-GB) or the path of a pack file.\n";
    return 2;
}

// A text on one line: JSON's quoting, so line breaks and quotes show.
QString quoted(const QString &text)
{
    // JSON needs an array or object at the top, so the text is wrapped in an array and the two
    // brackets are cut off again: ["a\nb"] becomes "a\nb", with the quotes kept.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString packPath(const QString &root, const QString &pack)
{
    // A path is taken relative to the working directory, while a bare code is looked up below
    // root. So "en-GB" follows --source, but "./en-GB.json" does not.
    if (pack.endsWith(QLatin1String(".json")) || pack.contains(QLatin1Char('/')))
        return QFileInfo(pack).absoluteFilePath();
    return QDir(root).filePath(QStringLiteral("qml/languages/%1.json").arg(pack));
}

QStringList shippedPacks(const QString &root)
{
    QStringList codes;
    const QDir folder(QDir(root).filePath(QStringLiteral("qml/languages")));
    for (const QFileInfo &file : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        // For "en-GB.runtime.json" the complete base name is "en-GB.runtime", so such files are
        // skipped and only "en-GB" is listed.
        if (!file.completeBaseName().endsWith(QLatin1String(".runtime"), Qt::CaseInsensitive))
            codes.append(file.completeBaseName());
    }
    return codes;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    QString root = QStringLiteral(TARSENN_SOURCE_DIR);
    // Recognised only as the first argument. It must be removed before the command is taken, since
    // the commands below count what is left.
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("--source")) {
        root = arguments.at(1);
        arguments = arguments.mid(2);
    }
    if (arguments.isEmpty())
        return usage();
    const QString command = arguments.takeFirst();

    // Read from root, so --source switches the exemptions along with the texts. The file is
    // required for every command.
    QFile exemptionFile(QDir(root).filePath(QStringLiteral("tools/i18n/exemptions.json")));
    if (!exemptionFile.open(QIODevice::ReadOnly)) {
        err() << "cannot read " << exemptionFile.fileName() << "\n";
        return 2;
    }
    QString error;
    const QList<I18nTexts::Exemption> exemptions = I18nTexts::readExemptions(exemptionFile.readAll(), &error);
    // The message is the only sign of failure used here, so error must still be empty before the
    // call. The pack readers below reuse the same variable.
    if (!error.isEmpty()) {
        err() << error << "\n";
        return 2;
    }
    const I18nTexts::Collection collection = I18nTexts::collect(root, exemptions);
    // These problems don't stop the run: the command still prints what was collected, and all but
    // "missing" then end with code 1.
    for (const QString &problem : collection.errors)
        err() << problem << "\n";

    if (command == QLatin1String("texts") && arguments.isEmpty()) {
        out() << QString::fromUtf8(I18nTexts::skeleton(collection.texts));
        return collection.errors.isEmpty() ? 0 : 1;
    }
    if (command == QLatin1String("stats") && arguments.isEmpty()) {
        out() << "texts: " << collection.texts.size() << "\n"
              << "  first found in the interface (QML, JavaScript): " << collection.interfaceTexts << "\n"
              << "  first found in the program (C++): " << collection.programTexts << "\n"
              << "  first found in device templates: " << collection.templateTexts << "\n"
              << "exempted: " << collection.exemptedTexts << " texts (" << collection.exemptedOccurrences
              << " occurrences)\n";
        return collection.errors.isEmpty() ? 0 : 1;
    }
    // Unlike "check", this succeeds even if texts are missing, because listing them is its
    // purpose. Only an unreadable pack gives code 2.
    if (command == QLatin1String("missing") && arguments.size() == 1) {
        I18nTexts::Pack pack;
        if (!I18nTexts::readPack(packPath(root, arguments.first()), &pack, &error)) {
            err() << error << "\n";
            return 2;
        }
        const I18nTexts::PackReport report = I18nTexts::checkPack(pack, collection.texts);
        // The report holds bare strings, but skeleton needs the full entries. Filtering the
        // collection supplies them and keeps its order.
        QList<I18nTexts::Text> missing;
        for (const I18nTexts::Text &text : collection.texts) {
            if (report.missing.contains(text.text))
                missing.append(text);
        }
        out() << QString::fromUtf8(I18nTexts::skeleton(missing));
        return 0;
    }
    if (command == QLatin1String("check")) {
        const QStringList packs = arguments.isEmpty() ? shippedPacks(root) : arguments;
        // Once set, this stays set through the loop, so one bad pack fails the run while the
        // others are still reported.
        bool failed = !collection.errors.isEmpty();
        for (const QString &name : packs) {
            I18nTexts::Pack pack;
            // An unreadable pack counts as a finding, with code 1 at the end, so that the
            // remaining packs still get checked.
            if (!I18nTexts::readPack(packPath(root, name), &pack, &error)) {
                err() << error << "\n";
                failed = true;
                continue;
            }
            const I18nTexts::PackReport report = I18nTexts::checkPack(pack, collection.texts);
            out() << name << ": " << report.missing.size() << " missing, " << report.mismatches.size()
                  << " placeholder mismatches\n";
            for (const QString &text : report.missing)
                out() << "  missing: " << quoted(text) << "\n";
            for (const I18nTexts::PlaceholderMismatch &mismatch : report.mismatches)
                out() << "  placeholders: " << quoted(mismatch.source) << " -> " << quoted(mismatch.translation) << " ("
                      << mismatch.problem << ")\n";
            failed = failed || !report.missing.isEmpty() || !report.mismatches.isEmpty();
        }
        return failed ? 1 : 0;
    }
    // Reached by an unknown command and by a known one with the wrong number of arguments, since
    // the conditions above test both.
    return usage();
}
