// System calls of the sandboxed converter: converts a corpus of healthy and
// damaged models twice, once with calls outside the sandbox's allowed list
// only logged (the kernel's audit log, read from /dev/kmsg) and once as in
// use, with them refused. Prints each model's outcome in both runs (they must
// agree) and every call the list lacked, with how often the corpus made it.
// "none" is the goal; a call printed here is either added to the list in
// platform/sandboxcalls.cpp with its reason, or a fault of the converter.
//
//   bench_sandboxcalls [--converter-folder DIR] [model.fbx ...]
//
// Reading the kernel log needs root (or kernel.dmesg_restrict=0) and no
// audit daemon taking the records; the kernel rate-limits the log, so a
// "callbacks suppressed" note means more calls may have been dropped: run
// again after adding the ones shown.

#include "creator/converterlocation.h"
#include "creator/converterrun.h"
#include "creator/converterruntime.h"
#include "fbxfixture/fbxfixture.h"
#include "platform/linuxprocesssandbox.h"
#include "platform/privatetemp.h"
#include "platform/sandboxcalls.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

using FbxWriter::Encoding;
using FbxWriter::Node;
using FbxWriter::Value;

// One entry of the corpus. The name labels the row in the printed table; the bytes go to disk
// unchanged, so they may be anything, down to text that is no model at all.
struct Model
{
    QString name;
    QByteArray bytes;
};

// Builds a model from the same healthy scene of two boxes. change edits the scene before
// document() derives the nodes from it; damage edits the finished node tree, which allows states a
// scene cannot express, such as a false element count. Either may be left out, because an empty
// std::function tests false.
QByteArray twoBoxes(const std::function<void(FbxFixture::Scene &)> &change = {},
                    const std::function<void(QList<Node> &)> &damage = {}, Encoding encoding = Encoding::Binary)
{
    FbxFixture::Scene scene;
    scene.meshes = { FbxFixture::box("Body"), FbxFixture::box("Lid", 0.5) };
    scene.meshes[1].translation = { 0, 2, 0 };
    if (change)
        change(scene);
    QList<Node> document = FbxFixture::document(scene);
    if (damage)
        damage(document);
    return FbxWriter::write(document, encoding);
}

// A material with a picture held in the file itself (base64 in the text form).
void embedPicture(QList<Node> &document)
{
    static const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    for (Node &top : document) {
        if (top.name == "Objects") {
            // The ids tie the parts together: 5000 is the Video that holds the picture bytes, 4000
            // the Texture that uses it. Both must differ from the ids the fixture document already
            // uses.
            top.add(FbxWriter::node("Video", { Value::int64(5000), Value::objectName("Video", "picture"), Value::string("Clip") },
                                    { FbxWriter::node("Type", { Value::string("Clip") }),
                                      FbxWriter::node("RelativeFilename", { Value::string("picture.png") }),
                                      FbxWriter::node("Content", { Value::string(png.toBase64()) }) }));
            top.add(FbxWriter::node("Texture", { Value::int64(4000), Value::objectName("Texture", "diffuse"), Value::string("") },
                                    { FbxWriter::node("Type", { Value::string("TextureVideoClip") }),
                                      FbxWriter::node("RelativeFilename", { Value::string("picture.png") }) }));
        } else if (top.name == "Connections") {
            top.add(FbxWriter::node("C", { Value::string("OO"), Value::int64(5000), Value::int64(4000) }));
            // Links the texture to the DiffuseColor property of object 3000, while the link above
            // joins two whole objects. 3000 must match the id the fixture document gives its
            // material; otherwise the picture is in the file but no material refers to it.
            top.add(FbxWriter::node("C", { Value::string("OP"), Value::int64(4000), Value::int64(3000),
                                           Value::string("DiffuseColor") }));
        }
    }
}

// A call is found only when some model makes the converter take the path that uses it. The list
// therefore varies the encoding, the optional mesh data, the textures and the size, and adds
// several kinds of damage, since errors take paths of their own. A new path in the converter needs
// a model here.
QList<Model> corpus()
{
    using FbxFixture::Scene;
    QList<Model> models;
    models.append({ "two boxes, binary", twoBoxes() });
    models.append({ "two boxes, text", twoBoxes({}, {}, Encoding::Text) });
    models.append({ "two boxes, compressed arrays", twoBoxes({}, {}, Encoding::BinaryCompressed) });
    models.append({ "grid with normals and texture coordinates",
                    twoBoxes([](Scene &s) { s.meshes[0] = FbxFixture::grid("Body", 40, true); }) });
    models.append({ "vertex colours and a second texture coordinate set", twoBoxes([](Scene &s) {
                        s.meshes[0] = FbxFixture::grid("Body", 2, true);
                        // Adds one colour of four numbers, 1 0 0 1, for each entry of polygons, so
                        // 24 entries would give 96 numbers.
                        for (int i = 0; i < s.meshes[0].polygons.size(); ++i)
                            s.meshes[0].colours << 1 << 0 << 0 << 1;
                        s.meshes[0].uvSets.append(s.meshes[0].uvSets[0]);
                    }) });
    // Three meshes just under the index-list cap each: the largest model the
    // budgets let through.
    models.append({ "largest model within the budgets", twoBoxes(
                                                            [](Scene &s) {
                                                                s.meshes = { FbxFixture::grid("A", 288, true),
                                                                             FbxFixture::grid("B", 288, true),
                                                                             FbxFixture::grid("C", 288, true) };
                                                                s.meshes[1].translation = { 0, 0, 300 };
                                                                s.meshes[2].translation = { 0, 0, 600 };
                                                            },
                                                            {}, Encoding::BinaryCompressed) });
    models.append({ "texture file reference", FbxFixture::makeFbx({ 1, 1, true }) });
    models.append({ "embedded picture", twoBoxes({}, embedPicture, Encoding::Text) });
    models.append({ "transparent material", twoBoxes([](Scene &s) { s.opacity = 0.5; }) });
    models.append({ "mirrored part", twoBoxes([](Scene &s) { s.meshes[1].scaling = { -1, 1, 1 }; }) });
    models.append({ "129 meshes", FbxFixture::makeFbx({ 129, 1 }) });
    models.append({ "over the triangle budget",
                    twoBoxes([](Scene &s) { s.meshes[1] = FbxFixture::grid("Lid", 501); }, {}, Encoding::BinaryCompressed) });
    // The damage goes to one mesh and the other stays healthy. It needs the compressed encoding:
    // without it the array holds no compressed stream to garble.
    models.append({ "garbled compressed vertices", twoBoxes({},
                                                            [](QList<Node> &d) {
                                                                FbxFixture::geometry(d, 1)->child("Vertices")->values[0]
                                                                    .garbleCompressed = true;
                                                            },
                                                            Encoding::BinaryCompressed) });
    models.append({ "huge declared element count", twoBoxes({}, [](QList<Node> &d) {
                        // Only the declared count changes; the data stays small. 0x3fffffff is
                        // 1,073,741,823 elements, so at four bytes an index a reader that believed
                        // it would reserve almost 4 GiB.
                        FbxFixture::geometry(d, 1)->child("PolygonVertexIndex")->values[0].declaredCount = 0x3fffffff;
                    }) });
    models.append({ "polygon index out of range", twoBoxes([](Scene &s) { s.meshes[1].polygons[5] = 99; }) });
    models.append({ "NaN in a vertex", twoBoxes([](Scene &s) { s.meshes[1].points[4] = std::nan(""); }) });
    QByteArray cut = twoBoxes();
    cut.truncate(cut.size() / 2);
    models.append({ "binary file cut in half", cut });
    QByteArray cutText = twoBoxes({}, {}, Encoding::Text);
    cutText.truncate(cutText.size() / 2);
    models.append({ "text file cut in half", cutText });
    models.append({ "not a model", QByteArray("definitely not a model file") });
    return models;
}

// Where the kernel log ends now.
int openKernelLogAtEnd()
{
    // Must be opened before the first conversion, so that readKernelLog returns only what was
    // logged from then on. O_NONBLOCK makes a read at the end of the log fail with EAGAIN instead
    // of waiting, which is how the reading loop ends.
    const int fd = ::open("/dev/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::lseek(fd, 0, SEEK_END);
    return fd;
}

// The records written since, one per read.
QList<QByteArray> readKernelLog(int fd)
{
    QList<QByteArray> records;
    // Must hold a whole record: the kernel answers a read into too small a buffer with EINVAL,
    // which would end the loop and lose the rest.
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            records.append(QByteArray(buffer, n));
            continue;
        }
        // The kernel has then moved the position to the oldest record left, so the next read goes
        // on from there and the loop does not spin. The lost records are missing from the counts.
        if (n < 0 && errno == EPIPE) // overwritten meanwhile; go on with what is left
            continue;
        break;
    }
    return records;
}

// The texts of the two runs are compared with each other, so they hold only what must agree and
// leave out timing. A log that is not a JSON object gives an empty code, and the text is then just
// "exit 1", for example.
QString outcome(const SandboxConversionResult &result)
{
    if (!result.exited)
        return QStringLiteral("not run: %1").arg(result.error);
    const QByteArray code = QJsonDocument::fromJson(result.log).object().value("code").toString().toUtf8();
    return QStringLiteral("exit %1%2").arg(result.exitCode).arg(code.isEmpty() ? QString() : " " + QString::fromUtf8(code));
}

} // namespace

// Returns 0 when no unlisted call was seen and the outcomes agree, 2 when there is something to
// look at, and 1 when the run could not be set up or an input could not be written.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({ "converter-folder", "Folder holding the converter and its library.", "dir",
                       QStringLiteral(CONVERTER_FOLDER) });
    parser.addPositionalArgument("model.fbx", "More models for the corpus.");
    parser.process(app);

    QString error;
    const QString converter = locateConverterIn(parser.value("converter-folder"), pinnedAssimpDigest(), &error);
    if (converter.isEmpty()) {
        std::fprintf(stderr, "no converter: %s\n", qPrintable(error));
        return 1;
    }
    QString missing;
    if (!LinuxProcessSandbox::isAvailable(&missing)) {
        std::fprintf(stderr, "no sandbox here: %s\n", qPrintable(missing));
        return 1;
    }
    QList<Model> models = corpus();
    for (const QString &path : parser.positionalArguments()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 1;
        }
        models.append({ QFileInfo(path).fileName(), file.readAll() });
    }

    const int log = openKernelLogAtEnd();
    if (log < 0) {
        std::fprintf(stderr, "cannot read the kernel log (/dev/kmsg): %s\n", std::strerror(errno));
        return 1;
    }
    const QString work = PrivateTemp::createFolder(QStringLiteral("bench-sandboxcalls-"), &error);
    if (work.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    LinuxProcessSandbox logging;
    // Here an unlisted call still goes through, so the converter runs on and its later calls show
    // up too. A refusal could hide whatever comes after it.
    logging.setUnlistedCalls(LinuxProcessSandbox::UnlistedCalls::Logged);
    LinuxProcessSandbox refusing;
    int disagreements = 0;
    int counter = 0;
    std::printf("%-52s %-34s %-34s %8s\n", "model", "calls logged", "calls refused", "ms");
    for (const Model &model : std::as_const(models)) {
        // The number ties the files of one model together: the second model is in2.fbx, converted
        // to a2.glb and b2.glb, so neither run meets the other's output.
        const QString input = QDir(work).filePath(QStringLiteral("in%1.fbx").arg(++counter));
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly) || file.write(model.bytes) != model.bytes.size())
            return 1;
        file.close();
        const SandboxConversionResult logged =
            convertFbxInSandbox(converter, input, QDir(work).filePath(QStringLiteral("a%1.glb").arg(counter)), {}, logging);
        // Times only the run with calls refused, the one that matches normal use.
        QElapsedTimer timer;
        timer.start();
        const SandboxConversionResult refused =
            convertFbxInSandbox(converter, input, QDir(work).filePath(QStringLiteral("b%1.glb").arg(counter)), {}, refusing);
        const qint64 ms = timer.elapsed();
        const QString a = outcome(logged), b = outcome(refused);
        disagreements += a != b;
        std::printf("%-52s %-34s %-34s %8lld%s\n", qPrintable(model.name), qPrintable(a), qPrintable(b), ms,
                    a != b ? "  DIFFERENT" : "");
    }
    discardSealedRuntime();
    QDir(work).removeRecursively();

    // Takes the call number from records whose comm field is exactly this name. It must stay equal
    // to the name the converter process runs under; otherwise every record is skipped and the
    // report reads "none" whatever happened.
    static const QRegularExpression record(QStringLiteral("type=1326 .*comm=\"Driftane\".* syscall=(\\d+)"));
    QMap<QString, int> calls;
    bool suppressed = false;
    for (const QByteArray &line : readKernelLog(log)) {
        const QString text = QString::fromUtf8(line);
        // Checked before the match, since the suppression note is not a call record and the loop
        // would skip it.
        suppressed = suppressed || text.contains(QStringLiteral("kauditd_printk_skb"));
        const QRegularExpressionMatch match = record.match(text);
        if (!match.hasMatch())
            continue;
        // Counts by name over both runs of all models: three records of one call make one line
        // with 3. QMap keeps the names sorted for the printout.
        calls[sandboxCallName(match.captured(1).toInt())] += 1;
    }
    ::close(log);
    std::printf("\ncalls outside the list:%s\n", calls.isEmpty() ? " none" : "");
    for (auto it = calls.cbegin(); it != calls.cend(); ++it)
        std::printf("  %-24s %d\n", qPrintable(it.key()), it.value());
    if (suppressed)
        std::printf("the kernel suppressed some log lines: run again once these are listed\n");
    std::printf("outcomes that differ between the runs: %d\n", disagreements);
    return calls.isEmpty() && disagreements == 0 ? 0 : 2;
}
