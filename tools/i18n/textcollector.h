#pragma once

#include <QHash>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Finds every text the launcher shows to the player: each Simplified Chinese
// string literal of the interface (QML and JavaScript outside comments), of
// the C++ sources whose texts reach the interface, and of the shipped device
// templates. Those texts are the keys of the language packs; the checker
// compares a pack against them.
namespace I18nTexts {

// One string literal as the program sees it at run time (escapes decoded,
// adjacent C++ literals joined), with the line it starts on.
struct Literal
{
    QString text;
    int line = 0;
};

// The literals of one source file that hold a Chinese character.
QList<Literal> scanScript(const QString &source); // QML and JavaScript
QList<Literal> scanCpp(const QString &source);
QList<Literal> scanJson(const QByteArray &json); // string values only

// Whether a text holds a Chinese character (CJK ideograph); texts of
// punctuation alone are no texts of their own.
bool holdsChinese(const QString &text);

// The numbers of the "%1"-style placeholders in order of appearance, repeats
// included.
QList<int> placeholders(const QString &text);

enum class Origin { Interface, Program, Template };

struct Occurrence
{
    QString file; // relative to the source root, with "/"
    int line = 0;
    QString code; // the source line, trimmed
};

struct Text
{
    QString text;
    Origin origin = Origin::Interface; // of the first occurrence
    QList<Occurrence> occurrences;      // in file and line order
};

// A reviewed literal that never reaches the interface.
struct Exemption
{
    QStringList files;
    QStringList texts;
    QString reason;
};

struct Collection
{
    QList<Text> texts; // in order of first occurrence
    int interfaceTexts = 0;  // texts first found in QML or JavaScript
    int programTexts = 0;    // texts first found in C++
    int templateTexts = 0;   // texts first found in device templates
    int exemptedTexts = 0;   // texts the exemption list removed entirely
    int exemptedOccurrences = 0;
    QStringList errors;      // unreadable files, exemptions that match nothing
};

// The folders scanned under the source root.
QStringList interfaceFolders();
QStringList programFolders();
QStringList templateFolders();

// Reads the exemption list (the JSON array kept beside the tool).
QList<Exemption> readExemptions(const QByteArray &json, QString *error);

Collection collect(const QString &sourceRoot, const QList<Exemption> &exemptions);

// A language pack as the launcher applies it: the pack's translations with
// its ".runtime.json" overlay beside it laid over them.
struct Pack
{
    QString code;
    QString path;
    QHash<QString, QString> translations;
};

bool readPack(const QString &path, Pack *pack, QString *error);

struct PlaceholderMismatch
{
    QString source;
    QString translation;
    QString problem;
};

struct PackReport
{
    QStringList missing; // collected texts without a non-empty translation
    QList<PlaceholderMismatch> mismatches;
};

// Every collected text must have a non-empty translation, and every
// translation in the pack must hold each placeholder of its source exactly
// once and none that the source lacks. The source language's own pack is not
// asked for translations.
PackReport checkPack(const Pack &pack, const QList<Text> &texts);

// The skeleton a translator fills, as JSON text: {"translations": {source:
// ""}, "contexts": {source: "file:line  code"}}, in the texts' order.
QByteArray skeleton(const QList<Text> &texts);

QString contextLine(const Text &text);

} // namespace I18nTexts
