#include "app/rasterizerscenes.h"

#include <QByteArray>
#include <QColor>
#include <QQuickWindow>
#include <QRunnable>

#include <rhi/qrhi.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// llvmpipe keeps at most 64 scenes a context; one pass less than that after
// the long one reaches every old scene.
constexpr int kTinyPasses = 63;
// The long pass clears a target this wide; the time it takes the rasteriser
// is what keeps the scenes queued behind it busy.
constexpr int kLeadSide = 1024;
constexpr int kTinySide = 16;
// Frames that each queue a run.
constexpr int kFrames = 3;
// Once the window is still, the scenes its last frames used are a handful; a
// short run behind a small lead reaches them without making many new ones,
// which would each stay with the context. The lead's target stays with the
// scene that cleared it until the window draws again, hence small.
constexpr int kIdleLeadSide = 256;
constexpr int kIdleTinyPasses = 7;

struct PassTarget
{
    QRhiTexture *texture = nullptr;
    QRhiRenderPassDescriptor *pass = nullptr;
    QRhiTextureRenderTarget *target = nullptr;

    bool create(QRhi *rhi, int side)
    {
        texture = rhi->newTexture(QRhiTexture::RGBA8, QSize(side, side), 1, QRhiTexture::RenderTarget);
        if (!texture->create())
            return false;
        target = rhi->newTextureRenderTarget({QRhiColorAttachment(texture)});
        pass = target->newCompatibleRenderPassDescriptor();
        target->setRenderPassDescriptor(pass);
        return target->create();
    }

    // The frame still has to run the recorded passes; the resources go once it has.
    void releaseAfterFrame()
    {
        for (QRhiResource *resource : {static_cast<QRhiResource *>(target), static_cast<QRhiResource *>(pass),
                                       static_cast<QRhiResource *>(texture)}) {
            if (resource)
                resource->deleteLater();
        }
    }
};

// A target of its own for every pass: drawing again into a texture drawn
// earlier in the frame makes Qt put a memory barrier between the passes, and
// the rasteriser finishes all queued work at a barrier.
void recordPasses(QRhi *rhi, QRhiCommandBuffer *commands, std::vector<PassTarget> &targets, int leadSide,
                  int tinyPasses)
{
    targets.resize(1 + tinyPasses);
    bool created = true;
    for (std::size_t i = 0; i < targets.size() && created; ++i)
        created = targets[i].create(rhi, i == 0 ? leadSide : kTinySide);
    if (created) {
        const QRhiDepthStencilClearValue depth(1.0f, 0);
        for (PassTarget &target : targets) {
            commands->beginPass(target.target, Qt::transparent, depth);
            commands->endPass();
        }
    }
}

void queuePasses(QQuickWindow *window)
{
    QRhi *rhi = window->rhi();
    QRhiSwapChain *swapChain = window->swapChain();
    if (!RasterizerScenes::holdsFinishedScenes(rhi) || !swapChain)
        return;
    QRhiCommandBuffer *commands = swapChain->currentFrameCommandBuffer();
    if (!commands)
        return;
    std::vector<PassTarget> targets;
    recordPasses(rhi, commands, targets, kLeadSide, kTinyPasses);
    for (PassTarget &target : targets)
        target.releaseAfterFrame();
}

// Between the window's frames, in a frame of its own that shows nothing.
void runIdlePasses(QQuickWindow *window)
{
    QRhi *rhi = window->rhi();
    if (!RasterizerScenes::holdsFinishedScenes(rhi))
        return;
    QRhiCommandBuffer *commands = nullptr;
    if (rhi->beginOffscreenFrame(&commands) != QRhi::FrameOpSuccess)
        return;
    std::vector<PassTarget> targets;
    recordPasses(rhi, commands, targets, kIdleLeadSide, kIdleTinyPasses);
    rhi->endOffscreenFrame();
    for (PassTarget &target : targets)
        target.releaseAfterFrame();
}

} // namespace

bool RasterizerScenes::holdsFinishedScenes(const QRhi *rhi)
{
    return rhi && rhi->backend() == QRhi::OpenGLES2
        && rhi->driverInfo().deviceName.contains(QByteArrayLiteral("llvmpipe"));
}

void RasterizerScenes::releaseIdleScenes(QQuickWindow *window)
{
    if (!window || !holdsFinishedScenes(window->rhi()))
        return;
    // Run by the window's render thread between frames, before it lets the
    // window go.
    window->scheduleRenderJob(QRunnable::create([window] { runIdlePasses(window); }), QQuickWindow::NoStage);
}

QMetaObject::Connection RasterizerScenes::releaseFinishedScenes(QQuickWindow *window)
{
    if (!window)
        return {};
    // Freeing what an old scene held takes the submitting thread a while; the
    // rasteriser may catch up and end a run early, so it runs on a few frames.
    auto framesLeft = std::make_shared<std::atomic<int>>(kFrames);
    auto connection = std::make_shared<QMetaObject::Connection>();
    // Before the window's own pass, where a frame may record passes of its own.
    *connection = QObject::connect(
        window, &QQuickWindow::beforeRendering, window,
        [window, framesLeft, connection] {
            queuePasses(window);
            if (--*framesLeft > 0)
                QMetaObject::invokeMethod(window, &QQuickWindow::update, Qt::QueuedConnection);
            else
                QObject::disconnect(*connection);
        },
        Qt::DirectConnection);
    window->update();
    return *connection;
}
