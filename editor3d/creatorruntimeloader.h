#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtQml/qqmlregistration.h>
#include <QtQuick3D/private/qquick3dnode_p.h>
#include <QtQuick3D/private/qquick3dmodel_p.h>


// Puts one checked GLB model below itself as runtime Qt Quick 3D objects, each
// node named after its node in the file, and keeps the union of the meshes'
// bounds in its own space.
class CreatorRuntimeLoader : public QQuick3DNode
{
    Q_OBJECT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int sourceRootCount READ sourceRootCount WRITE setSourceRootCount NOTIFY sourceRootCountChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorStringChanged)
    Q_PROPERTY(QQuick3DBounds3 bounds READ bounds NOTIFY boundsChanged)
    QML_ELEMENT

public:
    enum Status { Empty = 0, Success = 1, Error = 2 };
    Q_ENUM(Status)

    explicit CreatorRuntimeLoader(QQuick3DNode *parent = nullptr);
    ~CreatorRuntimeLoader() override;

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    int sourceRootCount() const { return m_sourceRootCount; }
    void setSourceRootCount(int count);
    Status status() const { return m_status; }
    QString errorString() const { return m_errorString; }
    QQuick3DBounds3 bounds() const { return m_bounds; }

    // The source checks that run before any import; empty when the URL passes.
    static bool acceptableSource(const QUrl &url);

signals:
    void sourceChanged();
    void sourceRootCountChanged();
    void statusChanged();
    void errorStringChanged();
    void boundsChanged();

protected:
    QSSGRenderGraphObject *updateSpatialNode(QSSGRenderGraphObject *node) override;
    void componentComplete() override;

private:
    void reload();
    void clearRuntimeScene();
    void setOutcome(Status status, const QString &message);
    Q_INVOKABLE void scheduleBoundsUpdate(quint64 generation);
    void updateBounds(quint64 generation);

    QUrl m_source;
    int m_sourceRootCount = 0;
    Status m_status = Empty;
    QString m_errorString;

    QPointer<QQuick3DNode> m_runtimeRoot;
    QList<QPointer<QQuick3DModel>> m_trackedModels;
    QString m_meshSetId;
    QQuick3DBounds3 m_bounds;
    quint64 m_loadGeneration = 0;
    quint64 m_boundsRequestGeneration = 0;
    quint64 m_syncedGeneration = 0;
    bool m_boundsValid = false;
    bool m_loading = false;
    bool m_reloadPending = false;
};
