#pragma once

#include <QMetaObject>

class QQuickWindow;
class QRhi;

// Mesa's software rasteriser (llvmpipe) keeps each render pass it was given
// (a "scene") together with a reference to every texture the pass read or
// wrote until it hands that scene out again, and it hands out the first
// finished one. A burst of passes queued faster than the rasteriser threads
// finish them (Quick 3D filtering a light probe into a cube map, face by face
// and level by level) leaves dozens of finished scenes behind that the 2D
// interface, one pass a frame, never reaches again; their references keep the
// storage of textures alive long after Quick 3D deleted them.
//
// releaseFinishedScenes() queues, on the window's next few frames, one longer pass
// and behind it a run of tiny ones: while the long one is rasterised every
// tiny pass needs a fresh scene, so the rasteriser steps through all the old
// ones and lets go of what they hold. Other drivers free deleted textures
// themselves; on them nothing is queued.
namespace RasterizerScenes {

// Whether the window renders through a rasteriser that holds finished scenes.
bool holdsFinishedScenes(const QRhi *rhi);
// Queues the passes on the window's next frame (render thread) and asks for
// that frame. The connection returned is the pending request; disconnecting
// it drops the request if that frame has not come yet.
QMetaObject::Connection releaseFinishedScenes(QQuickWindow *window);
// The same for a window that has stopped drawing: its last frame's scene
// holds that frame's binned work (a full window's is some 15 MiB) and every
// texture it read until the rasteriser reuses it, which waits for the next
// frame. A run of passes in a frame of their own, on the render thread
// between frames, makes it let go.
void releaseIdleScenes(QQuickWindow *window);

} // namespace RasterizerScenes
