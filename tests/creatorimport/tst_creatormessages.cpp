// The wording of creator failures: plain messages pass trimmed, technical
// ones become a plain sentence chosen by what they are about.

#include "controller/creatormessages.h"

#include <QtTest>

// Runs one table of message and fallback pairs through plainCreatorMessage and compares the
// returned text exactly. The rows fix an order of choice: a blank message gives the fallback, and
// text without a technical word comes back trimmed. Technical text about publishing or the project
// gets its own sentence even when a fallback is given; other technical text gives the fallback, or
// the model sentence if that is empty.
class TestCreatorMessages : public QObject
{
    Q_OBJECT

private slots:
    void wording_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        const QString publishing = "发布内容检查失败，请重新生成后重试";
        const QString project = "项目资料检查失败，请重新打开项目后重试";
        const QString model = "模型文件未通过检查，请确认模型结构、材质和尺寸后重新导入";
        QTest::newRow("blank message") << "   " << "备用" << "备用";
        QTest::newRow("empty message and fallback") << "" << "" << "";
        QTest::newRow("plain text trimmed") << "  网络繁忙，请稍后重试 " << "备用" << "网络繁忙，请稍后重试";
        QTest::newRow("chunk and accessor") << "GLB accessor[3] 超出所属 bufferView 范围" << "备用" << "备用";
        QTest::newRow("technical, no fallback") << "GLB chunk 长度无效" << "" << model;
        QTest::newRow("manifest schema") << "Manifest Schema 无效" << "备用" << publishing;
        QTest::newRow("workspace json") << "workspace JSON is invalid" << "备用" << project;
        // GLB and ZIP count only as whole words, so "GLBs" here and "zipper" below stay plain
        // text.
        QTest::newRow("plural GLBs is not a word") << " GLBs loaded " << "备用" << "GLBs loaded";
        QTest::newRow("sha256 lower case and source") << "sha256 of source differs" << "备用" << publishing;
        QTest::newRow("project without technical word") << "项目已关闭" << "备用" << "项目已关闭";
        // The text names both the workspace and a package, so two sentences would fit; the
        // publishing one has to win.
        QTest::newRow("publishing before project") << "工作区 .kstfmod 无法读取" << "备用" << publishing;
        QTest::newRow("Transform.Find inside a word") << "节点无法转换为Transform.Find路径" << "备用" << "备用";
        QTest::newRow("zip as a word") << "ZIP 损坏" << "" << model;
        QTest::newRow("zipper is not zip") << "zipper" << "备用" << "zipper";
    }
    void wording()
    {
        QFETCH(QString, message);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        QCOMPARE(plainCreatorMessage(message, fallback), expected);
    }
};

QTEST_GUILESS_MAIN(TestCreatorMessages)
#include "tst_creatormessages.moc"
