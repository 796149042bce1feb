/*
 * Reads the OpenGL driver's renderer string through a briefly current context and matches it
 * against names of CPU rasterizers; when either Qt variable is set, no context is touched at all.
 */
#include "platform/QuickRendering.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QtGlobal>
#include <memory>

namespace QuickRendering {

bool isSoftwareRasterizer(QByteArrayView renderer) {
    const QByteArray name = renderer.toByteArray().toLower();
    // Mesa's llvmpipe and softpipe (also under zink or virgl names), its old swrast, Intel's SWR.
    for (const char* marker : {"llvmpipe", "softpipe", "software rasterizer", "swrast"})
        if (name.contains(marker)) return true;
    // So short a name could turn up inside another, so it counts only as the whole name or its
    // first word.
    return name.startsWith("swr ") || name == "swr";
}

QByteArray openGLRenderer() {
    QOpenGLContext* context = QOpenGLContext::globalShareContext();
    std::unique_ptr<QOpenGLContext> own;
    // Without a shared context a temporary one is made, which `own` frees on return.
    if (!context) {
        own = std::make_unique<QOpenGLContext>();
        if (!own->create()) return {};
        context = own.get();
    }
    QOffscreenSurface surface;
    surface.setFormat(context->format());
    surface.create();
    if (!surface.isValid() || !context->makeCurrent(&surface)) return {};
    const auto* name = reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
    QByteArray renderer(name ? name : "");
    context->doneCurrent();
    return renderer;
}

bool prefersSoftwareRenderer() {
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) return false;
    return isSoftwareRasterizer(openGLRenderer());
}

} // namespace QuickRendering
