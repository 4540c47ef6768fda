/*
 * Carries outline settings from a Qt Quick 3D item to a render node that draws the rim. Setters on
 * the item store a value and call update(), and updateSpatialNode() then copies all settings into
 * the node. For a frame, the node collects two sets of renderables for the same model in
 * prepareData(), gives each a pipeline state in prepareRender() and records the draws in render().
 * The two prep results link these steps: when either is invalid, the later steps do nothing, and
 * resetForFrame() invalidates both.
 */
#include "creatoroutlinerenderextension.h"

#include <QtGui/rhi/qrhi.h>
#include <QtQuick3D/ssg/qquick3dextensionhelpers.h>
#include <QtQuick3DRuntimeRender/ssg/qssgrendercontextcore.h>
#include <QtQuick3DRuntimeRender/ssg/qssgrenderextensions.h>
#include <QtQuick3DRuntimeRender/ssg/qssgrenderhelpers.h>
#include <QtQuick3DRuntimeRender/ssg/qssgrhicontext.h>

#include <cmath>

namespace {

// Works from its own copies of the item's settings, so the frame callbacks never read the item
// itself.
class CreatorOutlineRenderer : public QSSGRenderExtension
{
public:
    bool prepareData(QSSGFrameData &data) override;
    void prepareRender(QSSGFrameData &data) override;
    void render(QSSGFrameData &data) override;
    void resetForFrame() override;
    RenderMode mode() const override { return RenderMode::Main; }
    // Together with the Main mode this records the draws inside the main pass but ahead of its
    // colour draws, so the model's normal draw comes after the rim.
    RenderStage stage() const override { return RenderStage::PreColor; }

    QSSGPrepContextId stencilPrepContext { QSSGPrepContextId::Invalid };
    QSSGPrepContextId outlinePrepContext { QSSGPrepContextId::Invalid };
    QSSGPrepResultId stencilPrepResult { QSSGPrepResultId::Invalid };
    QSSGPrepResultId outlinePrepResult { QSSGPrepResultId::Invalid };
    QSSGRenderablesId stencilRenderables { QSSGRenderablesId::Invalid };
    QSSGRenderablesId outlineRenderables { QSSGRenderablesId::Invalid };
    // These pointers turn null when the object is destroyed, and prepareData() then skips the
    // outline.
    QPointer<QQuick3DObject> target;
    QPointer<QQuick3DObject> outlineMaterial;
    QSSGNodeId modelId { QSSGNodeId::Invalid };
    QSSGResourceId materialId { QSSGResourceId::Invalid };
    float outlineScale = 1.035f;
    QVector3D outlineCenter;
};

// Returns true only if both sets were committed; a rim without its stencil mask would cover the
// whole model.
bool CreatorOutlineRenderer::prepareData(QSSGFrameData &data)
{
    if (!target || !outlineMaterial)
        return false;
    modelId = QQuick3DExtensionHelpers::getNodeId(*target);
    materialId = QQuick3DExtensionHelpers::getResourceId(*outlineMaterial);
    const QSSGCameraId camera = data.activeCamera();
    if (modelId == QSSGNodeId::Invalid || materialId == QSSGResourceId::Invalid || camera == QSSGCameraId::Invalid)
        return false;

    // Slots 0 and 1 keep the two preparations of one model under one camera apart.
    stencilPrepContext = QSSGRenderHelpers::prepareForRender(data, *this, camera, 0);
    outlinePrepContext = QSSGRenderHelpers::prepareForRender(data, *this, camera, 1);
    // No create flag: the model is not taken over and still draws in the main pass.
    stencilRenderables = QSSGRenderHelpers::createRenderables(data, stencilPrepContext, { modelId });
    // A second set for the same model lets the material and transform below apply to the enlarged
    // copy alone.
    outlineRenderables = QSSGRenderHelpers::createRenderables(data, outlinePrepContext, { modelId });
    QSSGModelHelpers::setModelMaterials(data, outlineRenderables, modelId, { materialId });

    // Each call multiplies on the right, so a vertex meets them in reverse: move the centre to the
    // origin, scale, move back. With centre 10 and scale 1.035, a vertex at 12 becomes 2, then
    // 2.07, then 12.07, while the centre stays at 10. The centre is therefore in the model's local
    // coordinates.
    QMatrix4x4 transform = QSSGModelHelpers::getGlobalTransform(data, modelId);
    transform.translate(outlineCenter);
    transform.scale(outlineScale);
    transform.translate(-outlineCenter);
    QSSGModelHelpers::setGlobalTransform(data, outlineRenderables, modelId, transform);

    // Committing comes last, once the material and transform overrides are in place.
    stencilPrepResult = QSSGRenderHelpers::commit(data, stencilPrepContext, stencilRenderables, 1.0f);
    outlinePrepResult = QSSGRenderHelpers::commit(data, outlinePrepContext, outlineRenderables, 1.0f);
    return stencilPrepResult != QSSGPrepResultId::Invalid && outlinePrepResult != QSSGPrepResultId::Invalid;
}

void CreatorOutlineRenderer::prepareRender(QSSGFrameData &data)
{
    if (stencilPrepResult == QSSGPrepResultId::Invalid || outlinePrepResult == QSSGPrepResultId::Invalid)
        return;
    QSSGRenderContextInterface *context = data.contextInterface();
    if (!context || !context->rhiContext())
        return;
    const auto &rhiContext = context->rhiContext();
    const QSSGRhiGraphicsPipelineState base = data.getPipelineState();
    QRhiRenderPassDescriptor *pass = rhiContext->mainRenderPassDescriptor();
    // A QRhi pipeline must match the sample count and pass descriptor of the target it draws to,
    // so both states take them from the main pass.
    const int samples = rhiContext->mainPassSampleCount();

    QSSGRhiGraphicsPipelineState stencil = base;
    stencil.flags |= QSSGRhiGraphicsPipelineState::Flag::DepthTestEnabled;
    // Neither draw writes depth, so the model's own draw later in the pass is not tested against
    // depth left by the rim.
    stencil.flags &= ~QSSGRhiGraphicsPipelineState::Flags(QSSGRhiGraphicsPipelineState::Flag::DepthWriteEnabled);
    stencil.flags &= ~QSSGRhiGraphicsPipelineState::Flags(QSSGRhiGraphicsPipelineState::Flag::BlendEnabled);
    stencil.flags |= QSSGRhiGraphicsPipelineState::Flag::UsesStencilRef;
    // With no colour channel enabled, this draw leaves only stencil values behind.
    stencil.targetBlend.colorWrite = {};
    stencil.stencilWriteMask = 0xFF;
    stencil.stencilRef = 1;
    stencil.samples = samples;
    stencil.cullMode = QRhiGraphicsPipeline::Back;
    // The order is fail, depth fail, pass, compare. The comparison accepts every fragment, and
    // those that also pass the depth test store the reference value 1. Back faces are culled, so
    // only the front state is set.
    stencil.stencilOpFrontState = { QRhiGraphicsPipeline::Keep, QRhiGraphicsPipeline::Keep,
                                    QRhiGraphicsPipeline::Replace, QRhiGraphicsPipeline::Always };
    QSSGRenderHelpers::prepareRenderables(data, stencilPrepResult, pass, stencil, QSSGRenderablesFilter::All);

    QSSGRhiGraphicsPipelineState outline = base;
    outline.flags |= QSSGRhiGraphicsPipelineState::Flag::DepthTestEnabled;
    outline.flags &= ~QSSGRhiGraphicsPipelineState::Flags(QSSGRhiGraphicsPipelineState::Flag::DepthWriteEnabled);
    outline.flags |= QSSGRhiGraphicsPipelineState::Flag::BlendEnabled;
    outline.flags |= QSSGRhiGraphicsPipelineState::Flag::UsesStencilRef;
    // A zero write mask cancels the Replace operation below, so the rim tests the mask without
    // altering it.
    outline.stencilWriteMask = 0;
    outline.stencilRef = 1;
    outline.samples = samples;
    outline.cullMode = QRhiGraphicsPipeline::Back;
    // Draws where the stencil differs from 1. A pixel inside the silhouette holds 1 and is
    // dropped; one just outside holds 0 and gets the outline colour.
    outline.stencilOpFrontState = { QRhiGraphicsPipeline::Keep, QRhiGraphicsPipeline::Keep,
                                    QRhiGraphicsPipeline::Replace, QRhiGraphicsPipeline::NotEqual };
    QSSGRenderHelpers::prepareRenderables(data, outlinePrepResult, pass, outline, QSSGRenderablesFilter::All);
}

void CreatorOutlineRenderer::render(QSSGFrameData &data)
{
    if (stencilPrepResult == QSSGPrepResultId::Invalid || outlinePrepResult == QSSGPrepResultId::Invalid)
        return;
    QSSGRenderContextInterface *context = data.contextInterface();
    if (!context || !context->rhiContext())
        return;
    QRhiCommandBuffer *commands = context->rhiContext()->commandBuffer();
    commands->debugMarkBegin(QByteArrayLiteral("Creator model outline"));
    // The mask has to be drawn first, because the second draw tests the values it leaves.
    QSSGRenderHelpers::renderRenderables(data, stencilPrepResult);
    QSSGRenderHelpers::renderRenderables(data, outlinePrepResult);
    commands->debugMarkEnd();
}

// Keeps ids of an earlier frame from reaching render() when prepareData() gives up early. The
// renderables ids can stay, since prepareData() assigns them before use.
void CreatorOutlineRenderer::resetForFrame()
{
    stencilPrepContext = QSSGPrepContextId::Invalid;
    outlinePrepContext = QSSGPrepContextId::Invalid;
    stencilPrepResult = QSSGPrepResultId::Invalid;
    outlinePrepResult = QSSGPrepResultId::Invalid;
}

} // namespace

CreatorOutlineRenderExtension::CreatorOutlineRenderExtension(QQuick3DObject *parent)
    : QQuick3DRenderExtension(parent)
{
}

CreatorOutlineRenderExtension::~CreatorOutlineRenderExtension() = default;

// The update() call is what brings the new target to the render node; the early return avoids a
// needless sync and signal.
void CreatorOutlineRenderExtension::setTarget(QQuick3DObject *target)
{
    if (m_target == target)
        return;
    m_target = target;
    update();
    emit targetChanged();
}

void CreatorOutlineRenderExtension::setOutlineMaterial(QQuick3DObject *material)
{
    if (m_outlineMaterial == material)
        return;
    m_outlineMaterial = material;
    update();
    emit outlineMaterialChanged();
}

void CreatorOutlineRenderExtension::setOutlineScale(float scale)
{
    // Must precede the clamp, which would turn NaN or positive infinity into 1.25 instead of
    // ignoring it.
    if (!std::isfinite(scale))
        return;
    // A scale of 1 or less would leave no rim outside the silhouette. For example, 1.0 becomes
    // 1.001 and 2.0 becomes 1.25.
    scale = std::max(1.001f, std::min(1.25f, scale));
    // Compares the clamped value, so setting 2.0 and then 3.0 signals once.
    if (qFuzzyCompare(scale, m_outlineScale))
        return;
    m_outlineScale = scale;
    update();
    emit outlineScaleChanged();
}

void CreatorOutlineRenderExtension::setOutlineCenter(const QVector3D &center)
{
    // One non-finite component would spoil the whole outline transform, so the previous centre is
    // kept.
    if (!std::isfinite(center.x()) || !std::isfinite(center.y()) || !std::isfinite(center.z()))
        return;
    if (center.x() == m_outlineCenter.x() && center.y() == m_outlineCenter.y() && center.z() == m_outlineCenter.z())
        return;
    m_outlineCenter = center;
    update();
    emit outlineCenterChanged();
}

// The node is null on the first call, so one is created; returning it hands it to the scene graph,
// which passes it back on later calls.
QSSGRenderGraphObject *CreatorOutlineRenderExtension::updateSpatialNode(QSSGRenderGraphObject *node)
{
    auto *renderer = static_cast<CreatorOutlineRenderer *>(node);
    if (!renderer)
        renderer = new CreatorOutlineRenderer;
    renderer->target = m_target;
    renderer->outlineMaterial = m_outlineMaterial;
    renderer->outlineScale = m_outlineScale;
    renderer->outlineCenter = m_outlineCenter;
    return renderer;
}
