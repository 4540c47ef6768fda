#pragma once

// The three multi-step install paths as fixtures: an installed old state, the
// new material, and the command that turns the one into the other. Shared by
// the kill trials and the disk-full runs.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace CrashFixture {

// Every entry below a folder (links not followed): type, permission bits and
// content or link text. Equal snapshots mean identical trees.
using Snapshot = QMap<QString, QString>;
Snapshot snapshot(const QString &root, const QStringList &ignore = {});

// Human-readable difference for failure messages; empty when equal.
QString describeDifference(const Snapshot &actual, const Snapshot &expected);

// Copies a tree with its folders, permission bits and links.
bool copyTree(const QString &from, const QString &to);
bool removeTree(const QString &path);

// Deterministic filler bytes.
QByteArray filler(qint64 size, quint32 seed);

enum class Path { Content, Package, Updater };
QString nameOf(Path path);

// One path's material (builds, package, payload, the old state's template)
// below a base folder, and its work location below another, so the work can
// lie on a small volume of its own. `reset()` puts the old state at the work
// location (and, for the updater, a fresh staging folder there); the command
// arguments are those of the kill child.
class Case
{
public:
    Case(Path path, const QString &materialBase, const QString &workBase);

    Path path() const { return m_path; }
    void reset() const;
    // The tree that must be exactly old or exactly new.
    Snapshot state() const;
    QStringList operation() const;
    QStringList recovery() const;
    // For the updater: its next run, which also recovers. It needs the
    // staging folder, which a run removes once it has installed everything.
    QStringList rerun() const { return operation(); }
    bool stagingIntact() const;
    QString workRoot() const { return m_work; }
    // Bytes the old state (and the updater's staging folder) take at the work
    // location.
    qint64 footprint() const;

private:
    Path m_path;
    QString m_base;
    QString m_template;   // old state
    QString m_work;       // where the path runs
    QString m_staging;    // updater: staging folder template and work copy
    QString m_stagingWork;
    QStringList m_arguments;
};

// Runs one command of the kill child in this process: the operation or a
// recovery. `message` is the user-facing result (for the updater, its log).
struct CommandResult
{
    int exitCode = -1;
    QString message;
};
CommandResult runCommand(const QStringList &arguments, bool checkFreeSpace = true);

} // namespace CrashFixture
