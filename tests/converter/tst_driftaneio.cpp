// The converter's in-memory file systems, the passed-descriptor reads and
// writes, and the model library loaded through the descriptor it is passed.
#include "assimpapi.h"
#include "memoryio.h"

#include <QFile>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

using namespace driftane;

namespace {

// Closes its descriptor at the end of the scope, which also covers the early return of a failed
// QVERIFY or QCOMPARE. A negative number means there is nothing to close. A copy would close the
// same number twice, so keep one Fd per descriptor.
struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The content is uniform because the tests that use it look at sizes, limits and errors, not at
// the bytes read.
void fillSnapshot(InputSnapshot &snapshot, std::size_t size)
{
    snapshot.bytes.assign(size, 'f');
}

} // namespace

// Drives the stream callbacks directly, as the model library would, and gives the descriptor
// functions real files from a temporary folder. Most tests provoke a refusal and compare its exact
// text, so a changed message in the converter has to be changed here too. The snapshot and sink
// objects are local to a test, so an error left in one cannot reach another.
class TestDriftaneIo : public QObject
{
    Q_OBJECT

private:
    // Holds the files of createFile and the library copies; the folder and its content are removed
    // with the test object.
    QTemporaryDir m_dir;

    // Returns an open descriptor that the caller must close, or -1 on failure. Pass content only
    // with flags that allow writing, because the write goes through the same descriptor and its
    // result is ignored. Afterwards the file offset stands behind the content, not at 0.
    int createFile(const QByteArray &content, int flags = O_RDWR)
    {
        // O_EXCL refuses a name that exists, so the counter runs on across all tests: f1, f2 and
        // so on.
        static int counter = 0;
        const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("f%1").arg(++counter)));
        const int fd = ::open(path.constData(), O_CREAT | O_EXCL | flags | O_CLOEXEC, 0600);
        if (fd >= 0 && !content.isEmpty())
            (void)!::write(fd, content.constData(), size_t(content.size()));
        return fd;
    }

private slots:
    // A refused row names the text it expects, and an opening row has an empty one. Both texts
    // occur, so the rows also tell a wrong mode from a wrong name. The name must match exactly,
    // including its case.
    void inputOpenRules_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("error");
        const QString forbidden = "Assimp requested a forbidden memory-input mode or too many files";
        const QString external = "FBX external resource requests are forbidden in inherited-handle mode";
        QTest::newRow("rb") << QByteArray("creator-input.fbx") << QByteArray("rb") << true << QString();
        QTest::newRow("r") << QByteArray("creator-input.fbx") << QByteArray("r") << true << QString();
        QTest::newRow("wb") << QByteArray("creator-input.fbx") << QByteArray("wb") << false << forbidden;
        QTest::newRow("ab") << QByteArray("creator-input.fbx") << QByteArray("ab") << false << forbidden;
        QTest::newRow("r+w") << QByteArray("creator-input.fbx") << QByteArray("rw") << false << forbidden;
        QTest::newRow("another file") << QByteArray("texture.png") << QByteArray("rb") << false << external;
        QTest::newRow("capital letters") << QByteArray("Creator-Input.fbx") << QByteArray("rb") << false << external;
    }

    void inputOpenRules()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, mode);
        QFETCH(bool, opens);
        QFETCH(QString, error);
        InputSnapshot snapshot("creator-input.fbx");
        fillSnapshot(snapshot, 10);
        aiFile *file = snapshot.fileSystem.OpenProc(&snapshot.fileSystem, name.constData(), mode.constData());
        QCOMPARE(file != nullptr, opens);
        QCOMPARE(QString::fromStdString(snapshot.error), error);
        // A refused open must not be counted as a stream.
        QCOMPARE(snapshot.openStreams, opens ? 1u : 0u);
        // In the refused rows this passes a null file, which must leave the count at 0 instead of
        // taking it below.
        snapshot.fileSystem.CloseProc(&snapshot.fileSystem, file);
        QCOMPARE(snapshot.openStreams, 0u);
    }

    // For opens a refusal is final: once the error is set, a request that would otherwise be valid
    // fails too.
    void oneRefusalEndsTheImport()
    {
        InputSnapshot snapshot("creator-input.fbx");
        fillSnapshot(snapshot, 10);
        QVERIFY(!io::openInputStream(&snapshot.fileSystem, "other.fbx", "rb"));
        // The first refusal's text stays; the right name is refused from now on.
        QVERIFY(!io::openInputStream(&snapshot.fileSystem, "creator-input.fbx", "rb"));
        QCOMPARE(QString::fromStdString(snapshot.error),
                 QStringLiteral("FBX external resource requests are forbidden in inherited-handle mode"));
    }

    void atMost65InputStreams()
    {
        InputSnapshot snapshot("creator-input.fbx");
        fillSnapshot(snapshot, 10);
        std::vector<aiFile *> files;
        for (int i = 0; i < 65; ++i) {
            files.push_back(io::openInputStream(&snapshot.fileSystem, "creator-input.fbx", "rb"));
            QVERIFY(files.back());
        }
        // The 66th stream while 65 are open is one too many, and it gets the same text as a wrong
        // mode.
        QVERIFY(!io::openInputStream(&snapshot.fileSystem, "creator-input.fbx", "rb"));
        QCOMPARE(QString::fromStdString(snapshot.error),
                 QStringLiteral("Assimp requested a forbidden memory-input mode or too many files"));
        // The refusal ended the import: even after a close nothing opens.
        io::closeInputStream(&snapshot.fileSystem, files.back());
        // This stream is already closed, so it leaves the list before the loop below closes the
        // rest.
        files.pop_back();
        QVERIFY(!io::openInputStream(&snapshot.fileSystem, "creator-input.fbx", "rb"));
        for (aiFile *f : files)
            io::closeInputStream(&snapshot.fileSystem, f);

        // Without an earlier refusal, a close makes room for one more.
        InputSnapshot fresh("creator-input.fbx");
        fillSnapshot(fresh, 10);
        std::vector<aiFile *> open;
        for (int i = 0; i < 65; ++i)
            open.push_back(io::openInputStream(&fresh.fileSystem, "creator-input.fbx", "rb"));
        io::closeInputStream(&fresh.fileSystem, open.back());
        // The new stream takes the slot of the closed one, so the last loop closes every stream
        // exactly once.
        open.back() = io::openInputStream(&fresh.fileSystem, "creator-input.fbx", "rb");
        QVERIFY(open.back());
        QVERIFY(fresh.error.empty());
        for (aiFile *f : open)
            io::closeInputStream(&fresh.fileSystem, f);
    }

    void inputReadsAndSeeks()
    {
        InputSnapshot snapshot("creator-input.fbx");
        snapshot.bytes = { 'a', 'b', 'c', 'd', 'e', 'f', 'g' };
        aiFile *file = io::openInputStream(&snapshot.fileSystem, "creator-input.fbx", "rb");
        QVERIFY(file);
        char buffer[8] = {};
        // Whole elements only: 7 bytes hold three 2-byte elements.
        QCOMPARE(file->ReadProc(file, buffer, 2, 4), size_t(3));
        QCOMPARE(QByteArray(buffer, 6), QByteArray("abcdef"));
        // The position moves by whole elements, 3 x 2 = 6, and the seventh byte stays unread.
        QCOMPARE(file->TellProc(file), size_t(6));
        QCOMPARE(file->FileSizeProc(file), size_t(7));
        QCOMPARE(file->SeekProc(file, 0, aiOrigin_END), aiReturn_SUCCESS);
        // Standing right behind the last byte is a valid position, here 7 of 7.
        QCOMPARE(file->TellProc(file), size_t(7));
        QCOMPARE(file->SeekProc(file, 8, aiOrigin_END), aiReturn_FAILURE);
        QCOMPARE(file->SeekProc(file, 8, aiOrigin_SET), aiReturn_FAILURE);
        QCOMPARE(file->SeekProc(file, 2, aiOrigin_SET), aiReturn_SUCCESS);
        // From 2 this lands on 2 + 5 = 7, the end, which is still allowed; one more step in the
        // next line is not.
        QCOMPARE(file->SeekProc(file, 5, aiOrigin_CUR), aiReturn_SUCCESS);
        QCOMPARE(file->SeekProc(file, 1, aiOrigin_CUR), aiReturn_FAILURE);
        // 7 is none of the three origins, so the seek has to fail instead of falling back to one
        // of them.
        QCOMPARE(file->SeekProc(file, 0, aiOrigin(7)), aiReturn_FAILURE);
        QCOMPARE(file->WriteProc(file, buffer, 1, 1), size_t(0));
        QVERIFY(snapshot.error.empty()); // seeks set no error
        // The counter holds the 6 bytes handed out, not the 8 asked for; the budget check, in
        // contrast, looks at the size of the request.
        QCOMPARE(snapshot.bytesServed, 6u);
        io::closeInputStream(&snapshot.fileSystem, file);
    }

    void readBudgetCountsTheRequest()
    {
        InputSnapshot snapshot("creator-input.fbx");
        fillSnapshot(snapshot, 16);
        aiFile *file = io::openInputStream(&snapshot.fileSystem, "creator-input.fbx", "rb");
        // Setting the counter by hand brings the budget close to its end without reading 256 MiB
        // first.
        snapshot.bytesServed = InputReadBudget - 4;
        char buffer[16];
        // Only 4 bytes of budget remain: asking for 8 fails even though the
        // file would have them.
        QCOMPARE(file->ReadProc(file, buffer, 8, 1), size_t(0));
        QCOMPARE(QString::fromStdString(snapshot.error), QStringLiteral("FBX parsing exceeded the 256 MiB read budget"));
        snapshot.error.clear();
        // The refused read used up nothing, so the 4 remaining bytes can still be read; reaching
        // the budget exactly is allowed.
        QCOMPARE(file->ReadProc(file, buffer, 4, 1), size_t(1));
        QVERIFY(snapshot.error.empty());
        // Near the end of the file a request beyond the budget still fails.
        snapshot.error = "earlier text";
        QCOMPARE(file->SeekProc(file, 14, aiOrigin_SET), aiReturn_SUCCESS);
        QCOMPARE(file->ReadProc(file, buffer, 1, 8), size_t(0));
        QCOMPARE(QString::fromStdString(snapshot.error), QStringLiteral("FBX parsing exceeded the 256 MiB read budget"));
        io::closeInputStream(&snapshot.fileSystem, file);
    }

    // A sink accepts one open, under its exact name and in write mode. Another name, another mode
    // and a second open all give the same text.
    void outputOpensOnceUnderItsName()
    {
        const QString sidecar = "Assimp attempted to create an unexpected export sidecar";
        {
            OutputSink sink("creator-output-42.glb");
            QVERIFY(!io::openOutputStream(&sink.fileSystem, "creator-output-42.bin", "wb"));
            QCOMPARE(QString::fromStdString(sink.error), sidecar);
            // A refused open must not mark the sink as opened.
            QVERIFY(!sink.opened);
        }
        {
            OutputSink sink("creator-output-42.glb");
            QVERIFY(!io::openOutputStream(&sink.fileSystem, "creator-output-42.glb", "rb"));
            QCOMPARE(QString::fromStdString(sink.error), sidecar);
        }
        OutputSink sink("creator-output-42.glb");
        aiFile *file = io::openOutputStream(&sink.fileSystem, "creator-output-42.glb", "wb");
        QVERIFY(file);
        QVERIFY(sink.opened && sink.error.empty());
        QVERIFY(!io::openOutputStream(&sink.fileSystem, "creator-output-42.glb", "wb"));
        QCOMPARE(QString::fromStdString(sink.error), sidecar);
        io::closeOutputStream(&sink.fileSystem, file);
        QVERIFY(sink.closed);
        QVERIFY(!io::openOutputStream(&sink.fileSystem, "creator-output-42.glb", "wb"));
    }

    void outputWritesSeeksAndFlushes()
    {
        OutputSink sink("out.glb");
        aiFile *file = io::openOutputStream(&sink.fileSystem, "out.glb", "wb");
        QCOMPARE(file->WriteProc(file, "abcd", 2, 2), size_t(2));
        // Seeking past the 4 written bytes succeeds and leaves a gap that the next write has to
        // fill.
        QCOMPARE(file->SeekProc(file, 6, aiOrigin_SET), aiReturn_SUCCESS);
        // Beyond the written bytes a flush is inconsistent.
        file->FlushProc(file);
        QCOMPARE(QString::fromStdString(sink.error), QStringLiteral("Assimp GLB export stream could not be flushed consistently"));
        sink.error.clear();
        QCOMPARE(file->WriteProc(file, "z", 1, 1), size_t(1));
        // The write at position 6 fills bytes 4 and 5 with zeros, giving 7 bytes. The length is
        // spelled out because the text would otherwise end at the first zero.
        QCOMPARE(QByteArray(sink.bytes.data(), qsizetype(sink.bytes.size())), QByteArray("abcd\0\0z", 7));
        file->FlushProc(file);
        QVERIFY(sink.error.empty());
        // The offset counts back from the end: 7 - 3 = 4, so the read below gets the two zeros and
        // the z, 3 of the 4 bytes asked for.
        QCOMPARE(file->SeekProc(file, 3, aiOrigin_END), aiReturn_SUCCESS);
        char buffer[4] = {};
        QCOMPARE(file->ReadProc(file, buffer, 1, 4), size_t(3));
        QCOMPARE(QByteArray(buffer, 3), QByteArray("\0\0z", 3));
        // 7 - 8 would lie before the start. From here on each failure replaces the error text of
        // the one before, so the text need not be cleared between the checks.
        QCOMPARE(file->SeekProc(file, 8, aiOrigin_END), aiReturn_FAILURE);
        QCOMPARE(QString::fromStdString(sink.error), QStringLiteral("Assimp requested an out-of-range GLB seek"));
        QCOMPARE(file->SeekProc(file, 0, aiOrigin(3)), aiReturn_FAILURE);
        QCOMPARE(QString::fromStdString(sink.error), QStringLiteral("Assimp requested an invalid GLB seek origin"));
        QCOMPARE(file->WriteProc(file, nullptr, 1, 1), size_t(0));
        QCOMPARE(QString::fromStdString(sink.error), QStringLiteral("Assimp attempted an invalid or overflowing GLB export write"));
        // The product is 2 to the power of 80, which wraps to 0 in a 64-bit size_t. Without an
        // overflow check this would pass for an empty write.
        QCOMPARE(file->WriteProc(file, "x", size_t(1) << 40, size_t(1) << 40), size_t(0));
        QCOMPARE(QString::fromStdString(sink.error), QStringLiteral("Assimp attempted an invalid or overflowing GLB export write"));
        io::closeOutputStream(&sink.fileSystem, file);
    }

    void outputLimitIs64MiB()
    {
        OutputSink sink("out.glb");
        aiFile *file = io::openOutputStream(&sink.fileSystem, "out.glb", "wb");
        // The limit itself is a valid position, and one byte more is not.
        QCOMPARE(file->SeekProc(file, MaxGlbBytes, aiOrigin_SET), aiReturn_SUCCESS);
        QCOMPARE(file->SeekProc(file, MaxGlbBytes + 1, aiOrigin_SET), aiReturn_FAILURE);
        QCOMPARE(QString::fromStdString(sink.error), QStringLiteral("Assimp requested an out-of-range GLB seek"));
        sink.error.clear();
        // Two bytes below the limit, so the next write fills the sink exactly to 64 MiB, with
        // zeros before the x.
        QCOMPARE(file->SeekProc(file, MaxGlbBytes - 2, aiOrigin_SET), aiReturn_SUCCESS);
        QCOMPARE(file->WriteProc(file, "xy", 1, 2), size_t(2)); // ends exactly at 64 MiB
        QVERIFY(sink.error.empty());
        QCOMPARE(sink.bytes.size(), std::size_t(MaxGlbBytes));
        QCOMPARE(file->WriteProc(file, "z", 1, 1), size_t(0));
        QCOMPARE(QString::fromStdString(sink.error), QStringLiteral("Assimp GLB export exceeded the 64 MiB limit"));
        // The position still stands at the limit after the refused write, so a single step forward
        // is out of range.
        QCOMPARE(file->SeekProc(file, 1, aiOrigin_CUR), aiReturn_FAILURE);
        io::closeOutputStream(&sink.fileSystem, file);
    }

    void snapshotOfThePassedInput()
    {
        Fd good{ createFile("FBX-bytes") };
        InputSnapshot snapshot("creator-input.fbx");
        ::lseek(good.fd, 3, SEEK_SET); // read from offset 0 regardless
        readInputSnapshot(snapshot, std::uint64_t(good.fd));
        QVERIFY2(snapshot.error.empty(), snapshot.error.c_str());
        QCOMPARE(QByteArray(snapshot.bytes.data(), qsizetype(snapshot.bytes.size())), QByteArray("FBX-bytes"));

        // An empty file, a folder, a number that is not open and a file that is too large all
        // share this text.
        const QString invalid = "Inherited FBX input must be a regular file between 1 byte and 128 MiB";
        Fd empty{ createFile({}) };
        InputSnapshot none("creator-input.fbx");
        readInputSnapshot(none, std::uint64_t(empty.fd));
        QCOMPARE(QString::fromStdString(none.error), invalid);
        QVERIFY(none.bytes.empty());

        Fd folder{ ::open(QFile::encodeName(m_dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) };
        InputSnapshot dir("creator-input.fbx");
        readInputSnapshot(dir, std::uint64_t(folder.fd));
        QCOMPARE(QString::fromStdString(dir.error), invalid);

        InputSnapshot closed("creator-input.fbx");
        // A number far above those the test opens stands for a descriptor that does not exist.
        readInputSnapshot(closed, 987654);
        QCOMPARE(QString::fromStdString(closed.error), invalid);

        Fd big{ createFile({}) };
        // Growing the file this way gives it a size one byte over the limit without writing that
        // much data.
        QCOMPARE(::ftruncate(big.fd, off_t(MaxInputBytes + 1)), 0);
        InputSnapshot tooBig("creator-input.fbx");
        readInputSnapshot(tooBig, std::uint64_t(big.fd));
        QCOMPARE(QString::fromStdString(tooBig.error), invalid);
    }

    void outputThroughThePassedDescriptor()
    {
        Fd out{ createFile({}) };
        std::string message;
        const std::vector<char> glb{ 'g', 'l', 'T', 'F' };
        QVERIFY2(writeInheritedOutput(std::uint64_t(out.fd), glb, message), message.c_str());
        char back[8] = {};
        // Asking for 8 bytes and getting 4 shows that nothing follows the content; pread takes its
        // own offset, so the position left by the writer does not matter.
        QCOMPARE(::pread(out.fd, back, sizeof back, 0), ssize_t(4));
        QCOMPARE(QByteArray(back, 4), QByteArray("glTF"));

        // A file that already holds data is refused before anything is written.
        Fd used{ createFile("old") };
        QVERIFY(!writeInheritedOutput(std::uint64_t(used.fd), glb, message));
        QCOMPARE(QString::fromStdString(message), QStringLiteral("Inherited GLB output must be a new empty regular file handle"));
        // The old 3 bytes are still the whole file.
        QCOMPARE(::pread(used.fd, back, sizeof back, 0), ssize_t(3));

        // This descriptor would be refused too, but the text is about the empty content, so the
        // content is checked before the descriptor.
        QVERIFY(!writeInheritedOutput(std::uint64_t(used.fd), {}, message));
        QCOMPARE(QString::fromStdString(message), QStringLiteral("Converted GLB is empty or exceeds the 64 MiB output limit"));

        // The file is new and empty and passes the checks on it; the failure comes from the write
        // itself.
        Fd readOnly{ createFile({}, O_RDONLY) };
        QVERIFY(!writeInheritedOutput(std::uint64_t(readOnly.fd), glb, message));
        QCOMPARE(QString::fromStdString(message), QStringLiteral("Unable to write the complete inherited GLB output"));
    }

    // The launcher passes the sealed library copy it proved; the converter
    // loads exactly that file, and only when no one can write it.
    void libraryLoadsThroughItsDescriptor_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error"); // empty: loads
        const QString unsealed = "Passed Assimp library must be a sealed regular file handle";
        QTest::newRow("sealed copy of the library") << "sealed" << QString();
        QTest::newRow("copy the owner may write") << "writable" << unsealed;
        QTest::newRow("copy anyone may write") << "worldWritable" << unsealed;
        QTest::newRow("a folder") << "folder" << unsealed;
        QTest::newRow("a closed descriptor") << "closed" << unsealed;
        QTest::newRow("beyond descriptor numbers") << "huge" << unsealed;
        // This file passes the check of its mode, so the error comes from the loading step, with a
        // different text.
        QTest::newRow("sealed file that is no library")
            << "garbage" << QStringLiteral("Unable to load the pinned Assimp %1 DLL").arg(ASSIMP_VERSION_TEXT);
    }

    void libraryLoadsThroughItsDescriptor()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QFile shipped(QStringLiteral(ASSIMP_SHIPPED_PATH));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        const QString path = m_dir.filePath(QStringLiteral("library-%1.so").arg(kind));
        {
            // The inner scope closes the copy, which writes out what QFile still buffers, before
            // the file is opened again for the loader.
            QFile copy(path);
            QVERIFY(copy.open(QIODevice::WriteOnly));
            copy.write(kind == "garbage" ? QByteArray(4096, 'x') : shipped.readAll());
        }
        // 0400 lets the owner read and no one write. 0466 keeps the owner from writing but lets
        // group and others do so, which shows that the owner's bit alone does not decide.
        const mode_t mode = kind == "writable" ? 0600 : kind == "worldWritable" ? 0466 : 0400;
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
        // The descriptor is read-only in every row, so a refusal of a writable copy rests on the
        // mode of the file, not on how it was opened.
        const int opened = ::open(kind == "folder" ? QFile::encodeName(m_dir.path()).constData()
                                                   : QFile::encodeName(path).constData(),
                                  O_RDONLY | O_CLOEXEC);
        QVERIFY(opened >= 0);
        // A number of its own for each row: the loader takes a name it has
        // loaded before (the library is never unloaded) for that library.
        static int nextNumber = 700;
        Fd file;
        // F_DUPFD_CLOEXEC gives the lowest free number from the one asked for. As the start goes
        // up by one for each row, a number freed by an earlier row is not used again.
        file.fd = ::fcntl(opened, F_DUPFD_CLOEXEC, ++nextNumber);
        ::close(opened);
        QVERIFY(file.fd >= 0);
        std::uint64_t handle = std::uint64_t(file.fd);
        if (kind == "closed") {
            ::close(file.fd);
            // The handle keeps the old number for the loader, while -1 stops Fd from closing it a
            // second time.
            file.fd = -1;
        } else if (kind == "huge") {
            // Descriptor 706, for example, becomes 4294968002, whose lower 32 bits are 706 again.
            handle += std::uint64_t(1) << 32; // would name the same descriptor if cut to 32 bits
        }

        AssimpApi api;
        std::string message;
        const bool loaded = loadPinnedAssimpFromHandle(api, handle, pinnedAssimp(), message);
        // A successful load leaves the message empty, so the one column gives both the text and
        // the expected result.
        QCOMPARE(QString::fromStdString(message), error);
        QCOMPARE(loaded, error.isEmpty());
        QCOMPARE(api.isLoaded(), error.isEmpty());
        // The version and the function pointers are looked at only after a load; in the refused
        // rows there is no library behind them.
        if (loaded) {
            QCOMPARE(api.getVersionMajor(), pinnedAssimp().major);
            QVERIFY(api.importFileExWithProperties != nullptr);
        }
    }
};

QTEST_GUILESS_MAIN(TestDriftaneIo)
#include "tst_driftaneio.moc"
