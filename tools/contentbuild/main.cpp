// tarsenn-contentbuild <folder> <out> [version]
// Writes a content build of the game folder and prints its manifest hash.

#include "tools/contentbuild/contentbuild.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

// Exits with 0 on success, 1 when the build fails and 2 on a wrong number of arguments. The
// program name counts as an argument, so two or three real ones give a size of 3 or 4.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() < 3 || args.size() > 4) {
        err << "usage: tarsenn-contentbuild <folder> <out> [version]\n";
        return 2;
    }
    // Without a third argument value(3) is an empty string, which makes build read the version
    // from the folder.
    const ContentBuild::Result result = ContentBuild::build(args.at(1), args.at(2), args.value(3));
    if (!result.ok) {
        err << "tarsenn-contentbuild: " << result.error << '\n';
        return 1;
    }
    for (const QString &skipped : result.skippedPaths)
        err << "skipped: " << skipped << '\n';
    out << "version " << result.version << '\n'
        << "files " << result.fileCount << '\n'
        << "objects " << result.objectCount << '\n'
        << "bytes " << result.totalBytes << '\n'
        << "manifest " << result.manifestSha256 << '\n';
    return 0;
}
