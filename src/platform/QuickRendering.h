#pragma once
#include <QByteArray>
#include <QByteArrayView>

// Which renderer Qt Quick draws the app's windows with. Where the OpenGL driver only rasterizes
// on the CPU (llvmpipe and its kin: a virtual machine without a GPU, Xvfb, some remote sessions)
// Qt Quick's own software renderer is used: on such a driver every shader is compiled on the CPU
// (hundreds of milliseconds of a new account's first frames) and each frame is drawn on the CPU
// all the same, where the software renderer only repaints what changed.
namespace QuickRendering {

// True for the renderer names of OpenGL drivers that draw on the CPU.
bool isSoftwareRasterizer(QByteArrayView renderer);
// The renderer name of the OpenGL that Qt would draw with, empty when it has none.
QByteArray openGLRenderer();
// Whether the app's Qt Quick windows should use the software renderer: asked once the application
// object exists, before the first window. A renderer the user chose through Qt's own variables
// (QT_QUICK_BACKEND, QSG_RHI_BACKEND) stays theirs.
bool prefersSoftwareRenderer();

} // namespace QuickRendering
