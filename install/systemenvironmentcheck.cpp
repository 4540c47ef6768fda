/*
 * Judges whether the machine can run the game and returns the findings as display rows plus a
 * verdict. The hardware probe is read first, into one facts struct, and the row builders work from
 * that, apart from the folder rows, which look at the disk themselves. Each builder appends to a
 * shared row list with a status word and a critical flag. Only when all rows are in does the list
 * go to the result, where the summary counts the status words. The text, path and processor
 * helpers keep no state between calls beyond constant tables and patterns.
 */
#include "install/systemenvironmentcheck.h"

#include "platform/hardwareprobe.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <limits>

namespace {

// 1024 * 1024 * 1024. The 64-bit type matters: 2 * GiB is 2147483648, one more than a 32-bit int
// can hold.
constexpr qint64 GiB = 1073741824;

// These words are the contract between the row builders and summarizeEnvironmentItems, which
// compares them literally. Fail, warning and unknown are counted there; pass and info are not.
const QString kPass = QStringLiteral("pass");
const QString kWarning = QStringLiteral("warning");
const QString kFail = QStringLiteral("fail");
const QString kInfo = QStringLiteral("info");
const QString kUnknown = QStringLiteral("unknown");

// Everything the rows need from the probe, read once so that they all judge the same snapshot. The
// defaults stand for a machine on which no hardware adapter was found.
struct HardwareFacts
{
    QString processorName;
    QString architecture;
    int logicalProcessors = 1;
    // Empty means the amount could not be read, which gives an unknown row instead of a failed
    // one.
    std::optional<MemoryStatus> memory;
    // addGraphicsRows compares the name with this same text to detect a missing adapter, so both
    // places must change together.
    QString adapterName = QStringLiteral("未识别");
    quint64 dedicatedVideoMemory = 0;
    GraphicsDeviceCheck device;
};

HardwareFacts collectFacts(const HardwareProbe &probe)
{
    HardwareFacts facts;
    facts.architecture = probe.processorArchitecture();
    facts.processorName = probe.processorName().trimmed();
    // A blank processor name is replaced by the architecture, so the row still shows something;
    // classifyCpuModel then answers "unknown" unless that text names a model.
    if (facts.processorName.isEmpty())
        facts.processorName = facts.architecture;
    // A count of zero or less is treated as one processor, which still falls under the four that
    // the processor row asks for.
    facts.logicalProcessors = qMax(1, probe.logicalProcessors());
    facts.memory = probe.memoryStatus();

    // The hardware adapter with the most dedicated memory; a later one wins a tie.
    std::optional<GraphicsAdapter> chosen;
    for (const GraphicsAdapter &adapter : probe.graphicsAdapters()) {
        // Software renderers are left out, so a machine that has nothing else keeps the default
        // adapter name and gets no device test.
        if (adapter.software)
            continue;
        if (!chosen || adapter.dedicatedVideoMemory >= chosen->dedicatedVideoMemory)
            chosen = adapter;
    }
    if (chosen) {
        facts.adapterName = chosen->name.trimmed();
        facts.dedicatedVideoMemory = chosen->dedicatedVideoMemory;
        // The device is created on the chosen adapter, so the DirectX row and the graphics
        // processor row describe the same card.
        facts.device = probe.createGraphicsDevice(*chosen);
    }
    return facts;
}

// Gives the display text for a level. A value outside the list yields the "unknown" text, while
// zero is handled by addGraphicsRows before it gets here.
QString featureLevelName(int level)
{
    switch (level) {
    case GraphicsFeatureLevel::Level10_0: return QStringLiteral("10_0");
    case GraphicsFeatureLevel::Level10_1: return QStringLiteral("10_1");
    case GraphicsFeatureLevel::Level11_0: return QStringLiteral("11_0");
    case GraphicsFeatureLevel::Level11_1: return QStringLiteral("11_1");
    case GraphicsFeatureLevel::Level12_0: return QStringLiteral("12_0");
    case GraphicsFeatureLevel::Level12_1: return QStringLiteral("12_1");
    default: return QStringLiteral("未知");
    }
}

// Every file below the folder, hidden ones and links left out; the sum
// saturates instead of overflowing.
qint64 folderSize(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const qint64 size = it.nextFileInfo().size();
        // Besides skipping empty files, this keeps negative sizes away from the subtraction below,
        // where they would overflow.
        if (size <= 0)
            continue;
        // The room left is compared instead of total + size, because signed overflow would already
        // have happened by the time a sum could be tested.
        if (total > std::numeric_limits<qint64>::max() - size)
            return std::numeric_limits<qint64>::max();
        total += size;
    }
    return total;
}

// Collects rows in the order they are added, which is the order the result keeps.
class Rows
{
public:
    void add(const char *id, const QString &title, const QString &value, const QString &detail,
             const QString &status, bool critical)
    {
        // The braces fill EnvironmentItem by position, so the order here has to follow its field
        // order. Title, value, detail and status are all strings, and swapping two of them would
        // still compile.
        m_items.append({QString::fromLatin1(id), title, value, detail, status, critical});
    }

    void finish(SystemEnvironmentResult &result) const
    {
        // The items must be stored before the summary runs, because it reads them from the result.
        result.items = m_items;
        summarizeEnvironmentItems(result);
    }

private:
    QList<EnvironmentItem> m_items;
};

void addProcessorRows(Rows &rows, const HardwareFacts &facts, const QString &productName)
{
    // This row is critical: an architecture name without "64" is enough to make canRun false.
    rows.add("os", QStringLiteral("操作系统"), productName,
             QStringLiteral("%1 · Kestrafen仅提供 Windows x64 版本").arg(facts.architecture),
             facts.architecture.contains(QLatin1String("64")) ? kPass : kFail, true);

    const QString level = classifyCpuModel(facts.processorName);
    // The warning is tested before the unknown case, so an unrecognised processor with 2 logical
    // processors gets a warning. With 8 it would be unknown. Neither stops the game from running,
    // as this row does not fail and is not critical.
    QString status = kPass;
    if (level == QLatin1String("below") || facts.logicalProcessors < 4)
        status = kWarning;
    else if (level == QLatin1String("unknown"))
        status = kUnknown;
    rows.add("cpu", QStringLiteral("处理器"), facts.processorName,
             QStringLiteral("%1 个逻辑处理器 · 建议至少 4 个 · 潮流计算主要依赖 CPU，参考桌面 Core i5-10400；"
                            "型号判断不能代替实际性能测试")
                 .arg(facts.logicalProcessors),
             status, false);
}

// Judges total memory first and free memory second. The row is critical only when it fails, so a
// shortage of free memory alone does not block the game.
void addMemoryRow(Rows &rows, const HardwareFacts &facts)
{
    if (!facts.memory) {
        rows.add("memory", QStringLiteral("系统内存"), QStringLiteral("无法读取"), QStringLiteral("Windows 未返回内存信息"),
                 kUnknown, false);
        return;
    }
    const double total = double(facts.memory->totalBytes);
    const double available = double(facts.memory->availableBytes);
    // Warning is the starting point, and the two tests below move away from it. A total of 3.9 GiB
    // fails, 6 GiB stays a warning, and 16 GiB with 1.5 GiB available is also a warning, since a
    // pass needs both 8 GiB in total and 2 GiB free.
    QString status = kWarning;
    if (total < 4.0 * GiB)
        status = kFail;
    else if (total >= 8.0 * GiB && available >= 2.0 * GiB)
        status = kPass;
    rows.add("memory", QStringLiteral("系统内存"), gibText(total, 1),
             QStringLiteral("当前可用 %1 · 建议 8 GiB 以上").arg(gibText(available, 1)), status, status == kFail);
}

// Adds the device row, which can block the game, and the adapter row, which at worst warns.
void addGraphicsRows(Rows &rows, const HardwareFacts &facts)
{
    const QString requirement = QStringLiteral("Kestrafen需要可用的 Direct3D 11 硬件设备");
    if (!facts.device.created) {
        rows.add("directx", QStringLiteral("DirectX 图形能力"), QStringLiteral("无法创建设备"), requirement, kFail, true);
    } else if (facts.device.featureLevel == 0) {
        // The device opened, but nothing says which Direct3D level it reaches:
        // say so rather than claim a level, and name what is known.
        const QString interfaces = facts.device.interfaces.isEmpty()
            ? QStringLiteral("未检测到 Vulkan 或 OpenGL 驱动")
            : QStringLiteral("图形接口：%1").arg(facts.device.interfaces.join(QStringLiteral(" / ")));
        // Although the row is marked critical, an unknown status does not clear canRun; only a
        // failed row does.
        rows.add("directx", QStringLiteral("DirectX 图形能力"), QStringLiteral("Feature Level 未知"),
                 QStringLiteral("%1 · 本机无法检测 Direct3D 功能级别 · %2").arg(requirement, interfaces), kUnknown, true);
    } else {
        // The levels are compared as numbers, so 10_1 fails while 11_0 and everything above it
        // passes.
        const bool usable = facts.device.featureLevel >= GraphicsFeatureLevel::Level11_0;
        rows.add("directx", QStringLiteral("DirectX 图形能力"),
                 QStringLiteral("Feature Level %1").arg(featureLevelName(facts.device.featureLevel)), requirement,
                 usable ? kPass : kFail, true);
    }

    const quint64 video = facts.dedicatedVideoMemory;
    const QString detail = video > 0
        ? QStringLiteral("专用显存 %1 · 建议 2 GiB 以上").arg(gibText(double(video), 1))
        : QStringLiteral("共享显存或显存容量未知，请保持显卡驱动为最新版本");
    // Zero means shared or unknown memory and is not held against the adapter. With a recognised
    // name, 0 passes, 1 GiB warns and exactly 2 GiB passes.
    const bool weak = facts.adapterName == QStringLiteral("未识别") || (video >= 1 && video < quint64(2 * GiB));
    rows.add("gpu", QStringLiteral("图形处理器"), facts.adapterName, detail, weak ? kWarning : kPass, false);
}

// Adds the disk, permission and game file rows. For an installed game it walks the whole game
// folder to get its size, so the time it takes grows with the number of files.
void addGameFolderRows(Rows &rows, const QString &gameDirectory, bool gameInstalled)
{
    // The game folder may not exist before the first installation, so the volume and the write
    // test use the closest folder that does.
    const QString existing = nearestExistingFolder(gameDirectory);

    QStorageInfo volume(existing.isEmpty() ? QDir::rootPath() : existing);
    volume.refresh();
    const bool freeKnown = volume.isValid() && volume.isReady();
    // Minus one marks a capacity that could not be read. A negative answer from the volume itself
    // is treated the same way below.
    const qint64 free = freeKnown ? volume.bytesAvailable() : -1;
    const qint64 gameSize = gameInstalled ? folderSize(gameDirectory) : 0;
    // An update needs room for a second copy of the game plus 2 GiB, and at least 3 GiB. Without a
    // game that is max(2, 3) = 3 GiB; a 5 GiB game needs 7 GiB. When adding 2 GiB would overflow,
    // as with a saturated folder size, the size is used alone.
    const qint64 required = qMax(gameSize > std::numeric_limits<qint64>::max() - 2 * GiB ? gameSize : gameSize + 2 * GiB,
                                 3 * GiB);
    if (!freeKnown || free < 0) {
        rows.add("disk", QStringLiteral("安装磁盘"), QStringLiteral("无法读取"), QStringLiteral("无法读取安装盘容量"),
                 kUnknown, false);
    } else {
        // Free space exactly equal to the requirement is enough. The row is critical only when
        // space is short.
        const bool enough = free >= required;
        rows.add("disk", QStringLiteral("安装磁盘"), QStringLiteral("可用 %1").arg(gibText(double(free), 1)),
                 QStringLiteral("更新暂存至少需要 %1%2")
                     .arg(gibText(double(required), 1),
                          gameSize > 0 ? QStringLiteral(" · 当前游戏 %1").arg(gibText(double(gameSize), 2)) : QString()),
                 enough ? kPass : kFail, !enough);
    }

    bool writable = false;
    if (!existing.isEmpty()) {
        // Creating a real file lets the file system itself decide about write access. Qt replaces
        // the XXXXXX with random characters and deletes the file when the object goes out of
        // scope.
        QTemporaryFile probe(QDir(existing).filePath(QStringLiteral(".kestrafen-env-XXXXXX.tmp")));
        writable = probe.open();
    }
    // When no existing folder was found, writable is still false and this critical row fails.
    rows.add("permission", QStringLiteral("目录权限"), writable ? QStringLiteral("可读写") : QStringLiteral("不可写"),
             QDir::toNativeSeparators(existing), writable ? kPass : kFail, true);

    if (gameInstalled) {
        const QDir game(gameDirectory);
        // All three entries must be there, and of the right kind: two files and one folder. Only
        // their presence is tested, not their content.
        const bool complete = QFileInfo(game.filePath(QStringLiteral("PowerKestrafen.exe"))).isFile()
            && QFileInfo(game.filePath(QStringLiteral("UnityPlayer.dll"))).isFile()
            && QFileInfo(game.filePath(QStringLiteral("PowerKestrafen_Data"))).isDir();
        rows.add("game_files", QStringLiteral("游戏运行文件"),
                 complete ? QStringLiteral("文件完整") : QStringLiteral("文件缺失"),
                 complete ? QStringLiteral("主程序、UnityPlayer 和数据目录均存在") : QStringLiteral("请重新下载或更新Kestrafen"),
                 complete ? kPass : kFail, true);
    } else {
        // A game that is not installed yet is no problem of the machine, so the info status keeps
        // this row out of both counts.
        rows.add("game_files", QStringLiteral("游戏运行文件"), QStringLiteral("尚未安装"),
                 QStringLiteral("下载安装完成后会自动重新检测"), kInfo, false);
    }
}

} // namespace

// Works from the items alone and overwrites canRun and status, so it can be called again after the
// items change.
void summarizeEnvironmentItems(SystemEnvironmentResult &result)
{
    int fails = 0;
    int notes = 0;
    result.canRun = true;
    for (const EnvironmentItem &item : std::as_const(result.items)) {
        // Each failed row counts in the sentence, but only a critical one clears canRun.
        if (item.status == kFail) {
            ++fails;
            if (item.critical)
                result.canRun = false;
        } else if (item.status == kWarning || item.status == kUnknown) {
            ++notes;
        }
    }
    // Failures take precedence in the sentence: with 1 failure and 3 warnings it mentions only the
    // 1 problem.
    if (fails > 0)
        result.status = QStringLiteral("发现 %1 项运行环境问题").arg(fails);
    else if (notes > 0)
        result.status = QStringLiteral("基本满足运行要求，%1 项建议优化").arg(notes);
    else
        result.status = QStringLiteral("已满足Kestrafen运行要求");
}

// Uses fixed notation, so 1610612736 bytes with one decimal gives "1.5 GiB". The size is a double
// so that both signed and unsigned byte counts can be passed.
QString gibText(double bytes, int decimals)
{
    return QStringLiteral("%1 GiB").arg(bytes / double(GiB), 0, 'f', decimals);
}

QString nearestExistingFolder(const QString &path)
{
    // Cleaning also removes a trailing slash; with it, path() would return the same folder again
    // instead of its parent.
    QString current = QDir::cleanPath(path);
    // Climbs one level at a time. If only D:/Games exists, D:/Games/New/App goes to D:/Games/New
    // and then stops at D:/Games. A plain file in the path is passed over like a missing folder.
    while (!current.isEmpty() && !QFileInfo(current).isDir()) {
        const QString parent = QFileInfo(current).path();
        // A root is its own parent. Reaching it here means that the root, such as an absent drive,
        // does not exist either, and without this test the loop would not end.
        if (parent == current)
            return {};
        current = parent;
    }
    return current;
}

// Works on the model name alone, in lower case. Intel names go through number rules and Ryzen
// names through fixed lists; what neither settles is "unknown", which is also the answer for empty
// text.
QString classifyCpuModel(const QString &processorName)
{
    const QString name = processorName.trimmed().toLower();
    if (name.contains(QLatin1String("intel"))) {
        static const QRegularExpression entryLevel(QStringLiteral("\\bn(?:100|200|305)\\b"));
        if (name.contains(QLatin1String("celeron")) || name.contains(QLatin1String("pentium"))
            || name.contains(QLatin1String("atom")) || entryLevel.match(name).hasMatch())
            return QStringLiteral("below");

        // Captures the tier, the model digits and the suffix: "i5-10400f" gives 5, "10400" and
        // "f".
        static const QRegularExpression core(QStringLiteral("\\bi([3579])\\s*-\\s*(\\d{3,5})([a-z0-9]*)\\b"));
        const QRegularExpressionMatch match = core.match(name);
        if (match.hasMatch()) {
            const int tier = match.captured(1).toInt();
            const QString digits = match.captured(2);
            const QString suffix = match.captured(3);
            const int number = digits.toInt();
            const int leadingPair = digits.left(2).toInt();
            // Some mobile models write a two-digit generation in a four-digit number. In
            // "i7-1165g7" the pair 11 and the suffix "g7" mean generation 11, where the first
            // digit alone would say 1. "i5-8400" starts with 84, so it is not taken for one.
            const bool lowPower = digits.size() == 4 && leadingPair >= 10 && leadingPair <= 19
                && (suffix == QLatin1String("u") || suffix == QLatin1String("p") || suffix.startsWith(QLatin1Char('g')));
            // Five digits give the leading pair (10400 is 10), four give the first digit (8400 is
            // 8), and three-digit models stay at generation 1.
            int generation = 1;
            if (digits.size() == 5 || lowPower)
                generation = leadingPair;
            else if (digits.size() == 4)
                generation = digits.left(1).toInt();

            // Suffixes with an x are left unjudged, and this has to come before the generation
            // rules, which would otherwise classify them.
            if (suffix.contains(QLatin1Char('x')))
                return QStringLiteral("unknown");
            // Examples, clause by clause: i5-9400, i7-7700, i3-10100, i7-10510u and i5-10300h are
            // all below. An i7-8700 matches no clause and, being older than generation 10, is no
            // reference either, so it ends as "unknown".
            const bool below = (tier <= 5 && generation < 10) || (tier == 7 && generation <= 7)
                || (tier == 3 && generation == 10)
                || (generation <= 10 && (suffix == QLatin1String("u") || suffix == QLatin1String("y")))
                || (tier == 5 && generation == 10
                    && (number < 10400 || suffix.startsWith(QLatin1Char('g')) || suffix == QLatin1String("h")));
            if (below)
                return QStringLiteral("below");
            static const QStringList referenceSuffixes{QString(), QStringLiteral("f"), QStringLiteral("k"),
                                                       QStringLiteral("kf")};
            // Only the plain, f, k and kf models of generations 10 to 14 are matched. An i5-12400f
            // is "reference", while an i5-12500h falls through to "unknown".
            if (tier >= 5 && generation >= 10 && generation <= 14 && referenceSuffixes.contains(suffix))
                return QStringLiteral("reference");
        }
    }

    // The tier must be followed directly by a four-digit model, so a name with a word between
    // them, as in "ryzen 5 pro 3500u", is not recognised.
    static const QRegularExpression ryzen(QStringLiteral("\\bryzen\\s+([3579])\\s+(\\d{4})([a-z]*)\\b"));
    const QRegularExpressionMatch match = ryzen.match(name);
    if (!match.hasMatch())
        return QStringLiteral("unknown");
    const int tier = match.captured(1).toInt();
    const QString model = match.captured(2) + match.captured(3);
    // Listed models match exactly, suffix included: 5600x is in the reference list, but 5600g is
    // in neither list and stays "unknown".
    static const QHash<int, QStringList> below{
        {3, {QStringLiteral("1200"), QStringLiteral("1300x"), QStringLiteral("2200g"), QStringLiteral("3200g")}},
        {5, {QStringLiteral("2500u"), QStringLiteral("3500u"), QStringLiteral("3550h")}},
    };
    static const QHash<int, QStringList> reference{
        {5,
         {QStringLiteral("3600"), QStringLiteral("3600x"), QStringLiteral("5600"), QStringLiteral("5600x"),
          QStringLiteral("7600"), QStringLiteral("7600x")}},
        {7, {QStringLiteral("3700x"), QStringLiteral("5800x")}},
    };
    // A tier without an entry gives an empty list from value(), so the lookup simply finds
    // nothing.
    if (below.value(tier).contains(model))
        return QStringLiteral("below");
    if (reference.value(tier).contains(model))
        return QStringLiteral("reference");
    return QStringLiteral("unknown");
}

SystemEnvironmentResult runSystemEnvironmentCheck(const QString &gameDirectory, bool gameInstalled,
                                                  const HardwareProbe &probe)
{
    SystemEnvironmentResult result;
    result.checkedAt = QDateTime::currentDateTime();
    const HardwareFacts facts = collectFacts(probe);
    result.processorName = facts.processorName;
    result.graphicsAdapterName = facts.adapterName;
    // The probe's unsigned total is capped at the largest qint64 before the cast, so it cannot
    // turn negative. Zero stands for memory that could not be read.
    result.memoryBytes = facts.memory ? qint64(qMin<quint64>(facts.memory->totalBytes,
                                                             quint64(std::numeric_limits<qint64>::max())))
                                      : 0;
    // Set on every run, even when memory or an adapter could not be read.
    result.hardwareKnown = true;

    Rows rows;
    // The order of these calls is the order of the rows, and finish must come last because it
    // copies the list as it stands.
    addProcessorRows(rows, facts, probe.productName());
    addMemoryRow(rows, facts);
    addGraphicsRows(rows, facts);
    addGameFolderRows(rows, gameDirectory, gameInstalled);
    rows.finish(result);
    return result;
}

SystemEnvironmentResult runSystemEnvironmentCheck(const QString &gameDirectory, bool gameInstalled)
{
    return runSystemEnvironmentCheck(gameDirectory, gameInstalled, HardwareProbe::instance());
}
