/*
 * Checks when the software renderer is preferred: the OpenGL renderer's name decides, unless an
 * environment variable already names a backend. The name matching is tested on a fixed table, the
 * decision on the renderer of the live display.
 */
#include "platform/QuickRendering.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

// "LLVM" alone must not decide, as the Radeon entry has it too, and a software driver still counts
// when another name wraps it, as in the zink entry.
TEST(QuickRendering, OnlyDriversThatDrawOnTheCpuCountAsSoftware) {
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"SWR (LLVM 15.0.6, 256 bits)", true},
        {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
        // Hardware drivers, LLVM in the name or not.
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
        {"virgl (Intel(R) UHD Graphics 620 (KBL GT2))", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(QuickRendering::isSoftwareRasterizer(c.renderer), c.software) << c.renderer;
}

// The test display is a real X server with Mesa's GLX: the probe reads its renderer.
TEST(QuickRendering, TheDisplaysOpenGLDecidesUnlessTheUserChoseARenderer) {
    const QByteArray renderer = QuickRendering::openGLRenderer();
    ASSERT_FALSE(renderer.isEmpty());
    {
        const ScopedEnv none("QT_QUICK_BACKEND", ""), noRhi("QSG_RHI_BACKEND", "");
        // The expected value is worked out from the renderer found, so the test holds on software
        // and hardware displays alike.
        EXPECT_EQ(QuickRendering::prefersSoftwareRenderer(), QuickRendering::isSoftwareRasterizer(renderer)) << renderer.constData();
    }
    {
        // An explicit choice through either variable gives false whatever the renderer is, even
        // when the choice is "software" itself.
        const ScopedEnv chosen("QT_QUICK_BACKEND", "software");
        EXPECT_FALSE(QuickRendering::prefersSoftwareRenderer());
    }
    {
        const ScopedEnv chosen("QSG_RHI_BACKEND", "opengl");
        EXPECT_FALSE(QuickRendering::prefersSoftwareRenderer());
    }
}
