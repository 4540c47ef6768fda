#pragma once

#include <QtCore/QPointer>
#include <QtGui/QVector3D>
#include <QtQml/qqmlregistration.h>
#include <QtQuick3D/qquick3drenderextensions.h>

// Draws a coloured rim around one model's silhouette: the model is drawn once
// into the stencil buffer and once enlarged in the outline material where the
// stencil is not set, both inside the main pass.
class CreatorOutlineRenderExtension : public QQuick3DRenderExtension
{
    Q_OBJECT
    Q_PROPERTY(QQuick3DObject *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(QQuick3DObject *outlineMaterial READ outlineMaterial WRITE setOutlineMaterial NOTIFY outlineMaterialChanged)
    Q_PROPERTY(float outlineScale READ outlineScale WRITE setOutlineScale NOTIFY outlineScaleChanged)
    Q_PROPERTY(QVector3D outlineCenter READ outlineCenter WRITE setOutlineCenter NOTIFY outlineCenterChanged)
    QML_ELEMENT

public:
    explicit CreatorOutlineRenderExtension(QQuick3DObject *parent = nullptr);
    ~CreatorOutlineRenderExtension() override;

    QQuick3DObject *target() const { return m_target; }
    void setTarget(QQuick3DObject *target);
    QQuick3DObject *outlineMaterial() const { return m_outlineMaterial; }
    void setOutlineMaterial(QQuick3DObject *material);
    float outlineScale() const { return m_outlineScale; }
    void setOutlineScale(float scale);
    QVector3D outlineCenter() const { return m_outlineCenter; }
    void setOutlineCenter(const QVector3D &center);

signals:
    void targetChanged();
    void outlineMaterialChanged();
    void outlineScaleChanged();
    void outlineCenterChanged();

protected:
    QSSGRenderGraphObject *updateSpatialNode(QSSGRenderGraphObject *node) override;

private:
    QPointer<QQuick3DObject> m_target;
    QPointer<QQuick3DObject> m_outlineMaterial;
    float m_outlineScale = 1.035f;
    QVector3D m_outlineCenter;
};
