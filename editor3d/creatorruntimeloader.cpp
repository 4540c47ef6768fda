/*
 * Loads a local GLB file into Quick 3D objects below this node and maintains their combined
 * bounds. A source change or component completion leads to reload, which checks, imports, builds
 * and names the scene; the next scene sync and later transform or mesh changes then lead through
 * scheduleBoundsUpdate to updateBounds. m_loadGeneration ties these steps together: it rises with
 * each new source, and work begun under an older value drops out. Signals emitted on the way may
 * re-enter this object, so the generation is compared again after them, and m_loading keeps two
 * loads from nesting.
 */
#include "creatorruntimeloader.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QQueue>
#include <QtCore/QSet>
#include <QtQuick3D/private/qquick3dobject_p.h>
#include <QtQuick3DAssetImport/private/qssgassetimportmanager_p.h>
#include <QtQuick3DAssetUtils/private/qssgrtutilities_p.h>
#include <QtQuick3DAssetUtils/private/qssgscenedesc_p.h>
#include <QtQuick3DRuntimeRender/private/qssgrenderbuffermanager_p.h>

#include <cmath>
#include <memory>

namespace {

const qint64 kMinimumFileBytes = 20;
const qint64 kMaximumFileBytes = 64ll * 1024 * 1024;

// Needed before ordering tests: comparisons with NaN are false, so a NaN corner would pass the
// minimum > maximum check in updateBounds.
bool finiteVector(const QVector3D &v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

bool plainTransform(const QSSGSceneDesc::Node *node)
{
    return node->nodeType == QSSGSceneDesc::Node::Type::Transform
        && node->runtimeType == QSSGRenderGraphObject::Type::Node;
}

} // namespace

CreatorRuntimeLoader::CreatorRuntimeLoader(QQuick3DNode *parent)
    : QQuick3DNode(parent)
{
}

CreatorRuntimeLoader::~CreatorRuntimeLoader()
{
    // Raised before the teardown so that anything the deletions trigger finds its generation
    // outdated.
    ++m_loadGeneration;
    clearRuntimeScene();
}

bool CreatorRuntimeLoader::acceptableSource(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    // isLocalFile looks only at the scheme. A host would turn the path into a network-style one,
    // and toLocalFile would silently drop a query or fragment.
    if (!url.host(QUrl::FullyDecoded).isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.isAbsolute() || !info.isFile())
        return false;
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the part after the last dot counts: "a.GLB" passes, "a.glb.txt" yields "txt" and fails.
    if (dot < 0 || name.mid(dot + 1).compare(QLatin1String("glb"), Qt::CaseInsensitive) != 0)
        return false;
    const qint64 size = info.size();
    return size >= kMinimumFileBytes && size <= kMaximumFileBytes;
}

void CreatorRuntimeLoader::setSource(const QUrl &source)
{
    if (m_source == source)
        return;
    m_source = source;
    const quint64 generation = ++m_loadGeneration;
    emit sourceChanged();
    // A slot on sourceChanged may set another source; that inner call has then raised the
    // generation and seen to its own reload, so this one steps back. Before completion nothing
    // loads, which lets the other properties arrive first.
    if (generation == m_loadGeneration && isComponentComplete())
        reload();
}

void CreatorRuntimeLoader::setSourceRootCount(int count)
{
    if (m_sourceRootCount == count)
        return;
    // Stored only, without a reload: the count is read at the start of the next load, so set it
    // before the source it belongs to.
    m_sourceRootCount = count;
    emit sourceRootCountChanged();
}

QSSGRenderGraphObject *CreatorRuntimeLoader::updateSpatialNode(QSSGRenderGraphObject *node)
{
    QSSGRenderGraphObject *result = QQuick3DNode::updateSpatialNode(node);
    // Asks for bounds once per load, after the new objects have reached a sync. This can run on
    // the render thread, so the work is posted to this object's thread. The slot is found by name,
    // so scheduleBoundsUpdate must stay invokable with a quint64.
    if (m_status == Success && m_loadGeneration != m_syncedGeneration) {
        m_syncedGeneration = m_loadGeneration;
        QMetaObject::invokeMethod(this, "scheduleBoundsUpdate", Qt::QueuedConnection,
                                  Q_ARG(quint64, m_syncedGeneration));
    }
    return result;
}

void CreatorRuntimeLoader::componentComplete()
{
    QQuick3DNode::componentComplete();
    reload();
}

void CreatorRuntimeLoader::setOutcome(Status status, const QString &message)
{
    const Status oldStatus = m_status;
    const QString oldMessage = m_errorString;
    // Both fields change before either signal, so a slot on errorStringChanged already sees the
    // matching status.
    m_status = status;
    m_errorString = message;
    if (oldMessage != message)
        emit errorStringChanged();
    if (oldStatus != status)
        emit statusChanged();
}

void CreatorRuntimeLoader::clearRuntimeScene()
{
    // Objects go before the mesh data they draw from is unregistered. Safe to call on a half-built
    // or empty scene. It resets the bounds without a signal; reload emits that itself.
    m_trackedModels.clear();
    if (m_runtimeRoot) {
        delete m_runtimeRoot.data();
        m_runtimeRoot = nullptr;
    }
    if (!m_meshSetId.isEmpty()) {
        QSSGBufferManager::unregisterMeshData(m_meshSetId);
        m_meshSetId.clear();
    }
    m_bounds = QQuick3DBounds3();
    m_boundsValid = false;
    m_boundsRequestGeneration = 0;
    m_syncedGeneration = 0;
}

void CreatorRuntimeLoader::reload()
{
    if (m_loading) {
        // Reached when a slot changes the source during a load. Several such requests collapse
        // into one later run, which reads the newest source.
        m_reloadPending = true;
        return;
    }
    m_loading = true;

    auto manager = std::make_unique<QSSGAssetImportManager>();
    auto scene = std::make_unique<QSSGSceneDesc::Scene>();

    // Runs at once as a lambda so that each early return still reaches the cleanup below it.
    [&] {
        const quint64 g = m_loadGeneration;
        const QUrl url = m_source;
        const int rootCount = m_sourceRootCount;

        clearRuntimeScene();
        setOutcome(Empty, QString());
        if (m_loadGeneration != g)
            return;
        emit boundsChanged();
        if (m_loadGeneration != g)
            return;

        if (url.isEmpty()) {
            update();
            return;
        }
        if (!acceptableSource(url)) {
            setOutcome(Error, QStringLiteral("3D 预览只能加载已通过检查的本地模型文件"));
            return;
        }
        // Also refuses the initial 0, which stands for a count not set.
        if (rootCount < 1 || rootCount > 1024) {
            setOutcome(Error, QStringLiteral("缺少当前模型已验证的默认场景根节点数量"));
            return;
        }
        if (!QQuick3DObjectPrivate::get(this)->sceneManager) {
            setOutcome(Error, QStringLiteral("3D 预览尚未连接到场景"));
            return;
        }

        QString importerMessage;
        const auto state = manager->importFile(url, *scene, &importerMessage);
        if (state != QSSGAssetImportManager::ImportState::Success || !scene->root) {
            setOutcome(Error, QStringLiteral("无法建立当前模型场景，请重新导入模型"));
            return;
        }
        if (m_loadGeneration != g)
            return;

        QSSGSceneDesc::Node *root = scene->root;
        if (root->children.size() != 1) {
            setOutcome(Error, QStringLiteral("模型层级与当前项目记录不一致，请重新导入"));
            return;
        }
        QSSGSceneDesc::Node *wrapper = nullptr;
        // With a count of 1 the single child is the model's own root. With 3, that child must be a
        // plain transform named ROOT holding exactly 3 children.
        if (rootCount > 1) {
            QSSGSceneDesc::Node *child = root->children.first();
            if (!plainTransform(child) || child->name != QByteArrayLiteral("ROOT")
                || child->children.size() != rootCount) {
                setOutcome(Error, QStringLiteral("模型场景与当前项目记录不一致，请重新导入"));
                return;
            }
            wrapper = child;
        }

        auto *content = new QQuick3DNode(this);
        content->setParentItem(this);
        // Recorded before createScene so that clearRuntimeScene can undo a build that fails
        // partway.
        m_runtimeRoot = content;
        m_meshSetId = scene->id;
        if (!QSSGRuntimeUtils::createScene(*content, *scene)) {
            clearRuntimeScene();
            setOutcome(Error, QStringLiteral("无法创建模型的 3D 预览对象"));
            return;
        }

        QSet<QString> names;
        QQueue<QSSGSceneDesc::Node *> queue;
        queue.enqueue(root);
        while (!queue.isEmpty()) {
            QSSGSceneDesc::Node *node = queue.dequeue();
            // Children are queued before the object test, so a node without a Quick 3D object does
            // not hide its descendants.
            for (QSSGSceneDesc::Node *child : std::as_const(node->children))
                queue.enqueue(child);
            auto *object = qobject_cast<QQuick3DNode *>(node->obj);
            if (!object)
                continue;
            // The two structural nodes need no name but are still watched for movement. Elsewhere,
            // a second part called "wheel" rejects the whole model.
            if (node != root && node != wrapper) {
                const QString name = QString::fromUtf8(node->name);
                if (name.isEmpty() || names.contains(name)) {
                    clearRuntimeScene();
                    setOutcome(Error, QStringLiteral("模型部件名称缺失或重复，无法可靠编辑"));
                    return;
                }
                names.insert(name);
                object->setObjectName(name);
            }
            const auto schedule = [this, g] { scheduleBoundsUpdate(g); };
            connect(object, &QQuick3DNode::positionChanged, this, schedule, Qt::QueuedConnection);
            connect(object, &QQuick3DNode::rotationChanged, this, schedule, Qt::QueuedConnection);
            connect(object, &QQuick3DNode::scaleChanged, this, schedule, Qt::QueuedConnection);
            if (auto *model = qobject_cast<QQuick3DModel *>(object)) {
                m_trackedModels.append(model);
                connect(model, &QQuick3DModel::boundsChanged, this, schedule, Qt::QueuedConnection);
            }
        }

        if (m_loadGeneration != g) {
            clearRuntimeScene();
            return;
        }
        if (m_trackedModels.isEmpty()) {
            clearRuntimeScene();
            setOutcome(Error, QStringLiteral("当前模型没有可预览的网格"));
            return;
        }
        // Success must be set before the update, because updateSpatialNode requests bounds only in
        // that state.
        setOutcome(Success, QString());
        update();
    }();

    // The description is not needed once the runtime objects exist; only the
    // mesh data stays registered under the scene's id.
    if (scene->root)
        scene->cleanup();
    scene.reset();
    manager.reset();
    m_loading = false;
    if (m_reloadPending) {
        m_reloadPending = false;
        // Queued rather than called, so the new load starts from the event loop and is dropped if
        // this object dies first.
        QMetaObject::invokeMethod(this, [this] { reload(); }, Qt::QueuedConnection);
    }
}

void CreatorRuntimeLoader::scheduleBoundsUpdate(quint64 generation)
{
    if (generation != m_loadGeneration || m_status != Success
        || m_boundsRequestGeneration == generation)
        return;
    // Merges bursts: if ten nodes move together, the first call posts an update and the other nine
    // return above. The mark is cleared just before updateBounds, so later changes can post again.
    m_boundsRequestGeneration = generation;
    QMetaObject::invokeMethod(this, [this, generation] {
        if (generation != m_loadGeneration)
            return;
        m_boundsRequestGeneration = 0;
        updateBounds(generation);
    }, Qt::QueuedConnection);
}

void CreatorRuntimeLoader::updateBounds(quint64 generation)
{
    if (generation != m_loadGeneration || m_status != Success)
        return;
    bool found = false;
    QVector3D lo, hi;
    for (const QPointer<QQuick3DModel> &model : std::as_const(m_trackedModels)) {
        if (!model)
            continue;
        const QQuick3DBounds3 local = model->bounds();
        const QVector3D mn = local.minimum(), mx = local.maximum();
        if (!finiteVector(mn) || !finiteVector(mx))
            continue;
        if (mn.x() > mx.x() || mn.y() > mx.y() || mn.z() > mx.z())
            continue;
        if (mn == mx)
            continue;
        // All eight corners are mapped because rotation moves the extremes. A box from -1 to 1
        // turned 45 degrees about z reaches about 1.414 in x, yet its minimum and maximum corners
        // both land at x = 0. The bits of corner choose the axes: 5 takes maximum x, minimum y,
        // maximum z.
        for (int corner = 0; corner < 8; ++corner) {
            const QVector3D p((corner & 1) ? mx.x() : mn.x(), (corner & 2) ? mx.y() : mn.y(),
                              (corner & 4) ? mx.z() : mn.z());
            const QVector3D mapped = model->mapPositionToNode(this, p);
            // One unusable mapping abandons the whole pass and leaves the previous bounds
            // standing, rather than publishing a partial union.
            if (!finiteVector(mapped))
                return;
            if (!found) {
                lo = hi = mapped;
                found = true;
            } else {
                lo = QVector3D(std::min(lo.x(), mapped.x()), std::min(lo.y(), mapped.y()), std::min(lo.z(), mapped.z()));
                hi = QVector3D(std::max(hi.x(), mapped.x()), std::max(hi.y(), mapped.y()), std::max(hi.z(), mapped.z()));
            }
        }
    }
    if (!found)
        return;
    // The valid flag makes the first result count as a change even if it equals the reset bounds.
    if (m_boundsValid && m_bounds.bounds.minimum == lo && m_bounds.bounds.maximum == hi)
        return;
    m_bounds.bounds.minimum = lo;
    m_bounds.bounds.maximum = hi;
    m_boundsValid = true;
    emit boundsChanged();
}
