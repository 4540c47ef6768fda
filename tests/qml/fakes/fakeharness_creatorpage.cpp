/*
 * Scripts the creator page and its application dialog, reads back what they saved or submitted,
 * and writes small GLB models for the model view. writeModelFile returns a file URL string, empty
 * on failure.
 */
#include "fakeharness.h"
#include "fakelauncher.h"

#include "tests/support/glbfixturebuilder.h"

#include <QFile>
#include <QJsonArray>
#include <QUrl>

void FakeHarness::setCreatorPageState(const QVariantMap &state)
{
    m_launcher->scriptCreatorPage(state);
}

QVariantList FakeHarness::creatorSaves() const
{
    return m_launcher->creatorSaves();
}

void FakeHarness::setCreatorApplicationState(const QVariantMap &state)
{
    m_launcher->creatorApplicationService()->script(state);
}

void FakeHarness::emitCreatorApplicationSubmitted()
{
    emit m_launcher->creatorApplicationService()->submitted();
}

QVariantList FakeHarness::creatorApplicationSubmissions() const
{
    return m_launcher->creatorApplicationService()->submissions();
}

QString FakeHarness::writeModelFile(const QString &name, const QVariantList &nodes)
{
    const QString path = temporaryFilePath(name);
    if (path.isEmpty())
        return {};
    GlbFixtureBuilder glb;
    // One box mesh serves each node that asks for a mesh; the others pass -1 in its place.
    const int box = glb.addBoxMesh(0.6f, 0.4f, 0.8f);
    QList<int> roots;
    QList<int> made;
    for (const QVariant &entry : nodes) {
        const QVariantMap node = entry.toMap();
        const int index = glb.addNode(node.value(QStringLiteral("name")).toString(),
                                      node.value(QStringLiteral("mesh")).toBool() ? box : -1);
        for (const char *member : {"translation", "rotation", "scale"}) {
            const QVariant value = node.value(QLatin1String(member));
            if (value.isValid())
                glb.setNodeMember(index, QLatin1String(member), QJsonArray::fromVariantList(value.toList()));
        }
        // Parents are positions in this list and must come earlier: in [A, B parent 0, C parent
        // 5], B goes under A, while C becomes a root, since just two nodes exist by then.
        const QVariant parent = node.value(QStringLiteral("parent"));
        if (parent.isValid() && parent.toInt() >= 0 && parent.toInt() < made.size())
            glb.addChild(made.at(parent.toInt()), index);
        else
            roots.append(index);
        made.append(index);
    }
    glb.setSceneRoots(roots);
    QFile file(path);
    const QByteArray bytes = glb.build();
    // A short write counts as failure too; the file closes on return, before the caller can load
    // it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    return QUrl::fromLocalFile(path).toString();
}
