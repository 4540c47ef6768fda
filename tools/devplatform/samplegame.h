#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The small sample game the development server offers, in two releases whose
// content differs in a few chunks: for each release a full package (a ZIP
// with the game's top folder) and a content build of the incremental update.
// The game program is a shell script that checks its launch data's key the
// way the real game does (exit code 1 at once when it is wrong) and that the
// data root it names is a folder, and then stays open for a while.
struct SampleGameRelease
{
    QString releaseId;
    QString version;
    QString channel;
    QString updateNotes;
    QString packagePath;       // the ZIP on disk
    QByteArray packageSha256;  // lower-case hex
    qint64 packageSize = 0;
    QString contentDir;        // "manifest" and "objects/"
    QByteArray contentSha256;  // the manifest's hash, lower-case hex
};

// POSIX shell lines that check the launch data in "OSTREL_APP_DATA": the key
// and the data root ("RootPath"); on a mismatch they print a line starting
// with label and exit with code 1. Shared by the sample game and the sample
// catalogue applications.
QString sampleLaunchDataCheck(const QString &label, const QString &launchKey);

class SampleGame
{
public:
    // Builds every release below folder (replacing what an earlier run left);
    // launchKey is the key the sample program accepts.
    static SampleGame build(const QString &folder, const QString &launchKey, QString *error = nullptr);

    bool isValid() const { return !m_releases.isEmpty(); }
    const QList<SampleGameRelease> &releases() const { return m_releases; }
    const SampleGameRelease *find(const QString &version) const;
    // The content folder of the build with this manifest hash, or empty.
    QString contentDirFor(const QByteArray &manifestSha256) const;

private:
    QList<SampleGameRelease> m_releases;
};
