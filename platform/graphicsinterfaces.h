#pragma once

#include <QString>
#include <QStringList>

struct GraphicsAdapter;

// Which graphics interfaces the installed drivers offer on one adapter, asked
// through the system's own loaders (the Vulkan loader and EGL), which are
// opened at run time and closed again; a machine without them simply reports
// none. Nothing here knows a Direct3D feature level: Linux has none to give.
//
// Each entry is a short readable text such as "Vulkan 1.3" or
// "OpenGL (EGL 1.5)", in that order; empty when no driver answered for the
// adapter.
QStringList graphicsInterfacesOf(const GraphicsAdapter &adapter);

// The loaders' names, replaceable by tests so that a machine's own drivers do
// not decide a test's outcome; an empty name skips that interface.
struct GraphicsLoaderNames
{
    QString vulkan = QStringLiteral("libvulkan.so.1");
    QString egl = QStringLiteral("libEGL.so.1");
};
void setGraphicsLoaderNamesForTesting(const GraphicsLoaderNames &names);
