/*
 * Checks the tray label in two stages: which picture and dot are chosen for the top agent, then
 * the pixels that come out. The choice is compared as plain values, without drawing. The composed
 * images are scanned for painted bounds, sample colours and contrast, at scales 1 and 2.
 */
#include "agents/AgentAvatar.h"
#include "agents/HexColor.h"
#include "agents/MenuBarLabelImage.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

AgentAvatar squareAvatar() {
    AgentAvatar avatar;
    avatar.rows = {"gg", "gg"};
    avatar.colors = {{"g", "#00FF00"}};
    return avatar;
}

MenuAgent agent(const QString& status, std::optional<bool> attention, bool withAvatar) {
    MenuAgent a;
    a.id = "a1";
    a.displayName = "A1";
    a.status = status;
    a.needsAttention = attention;
    if (withAvatar) a.avatar = squareAvatar();
    return a;
}

// The smallest rectangle of pixels that are not transparent.
QRect paintedBounds(const QImage& image) {
    // A default QRect is null and uniting it with a pixel yields that pixel, so a blank image
    // returns a null rectangle. Right and bottom are inclusive: a lone pixel at (3, 4) gives right
    // 3 and bottom 4, hence the "- 1" in the margin checks.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

} // namespace

TEST(MenuBarLabelImage, DotAndSourceFollowTheTopAgent) {
    using MenuBarLabelImage::Choice;
    const Choice glyph{false, 13, std::nullopt};
    const Choice plainAvatar{true, 18, std::nullopt};
    const Choice redAvatar{true, 18, NamedColor::red()};
    const Choice cyanAvatar{true, 18, NamedColor::cyan()};
    struct Case {
        const char* name;
        std::optional<MenuAgent> top;
        Choice expected;
    };
    // Attention outranks a busy status, and without an avatar neither adds a dot. Status words
    // match by exact case, so "Thinking" gets the plain avatar.
    const Case cases[] = {
        {"no agent", std::nullopt, glyph},
        {"no avatar, attention", agent("ready", true, false), glyph},
        {"no avatar, busy", agent("thinking", std::nullopt, false), glyph},
        {"attention wins over busy", agent("running", true, true), redAvatar},
        {"thinking", agent("thinking", std::nullopt, true), cyanAvatar},
        {"running", agent("running", false, true), cyanAvatar},
        {"reloading", agent("reloading", std::nullopt, true), cyanAvatar},
        {"ready", agent("ready", false, true), plainAvatar},
        {"another word", agent("Thinking", std::nullopt, true), plainAvatar},
    };
    for (const Case& c : cases) EXPECT_EQ(MenuBarLabelImage::choose(c.top), c.expected) << c.name;
}

TEST(MenuBarLabelImage, TheSourceIsCentredInTheFrameAtTheTraysScale) {
    for (const qreal scale : {1.0, 2.0}) {
        // The glyph: 20 × 13 points, a template, centred vertically.
        const QImage glyph = MenuBarLabelImage::compose(std::nullopt, scale);
        EXPECT_EQ(glyph.size(), QSize(int(20 * scale), int(18 * scale)));
        EXPECT_DOUBLE_EQ(glyph.devicePixelRatio(), scale);
        EXPECT_TRUE(isTemplateImage(glyph));
        const QRect glyphBounds = paintedBounds(glyph);
        // The spare height is 18 - 13 = 5 points, 2.5 above and 2.5 below. At scale 2 the slack of
        // 1.5 points accepts a margin of 2 to 8 pixels.
        EXPECT_NEAR(glyphBounds.top(), 2.5 * scale, 1.5 * scale);
        EXPECT_NEAR(glyph.height() - 1 - glyphBounds.bottom(), 2.5 * scale, 1.5 * scale);

        // The avatar: 18 points square, centred horizontally, its own colours kept.
        const QImage avatar = MenuBarLabelImage::compose(agent("thinking", std::nullopt, true), scale);
        EXPECT_FALSE(isTemplateImage(avatar));
        const QRect bounds = paintedBounds(avatar);
        EXPECT_NEAR(bounds.left(), 1 * scale, scale);
        EXPECT_NEAR(avatar.width() - 1 - bounds.right(), 1 * scale, scale);
        EXPECT_EQ(QColor(avatar.pixel(int(6 * scale), int(12 * scale))).green(), 255);
        // The cyan dot sits in the avatar's top-right corner.
        const QColor dot = avatar.pixelColor(int(15.9 * scale), int(3 * scale));
        // The match is exact, so the sampled pixel must lie in the solid inside of the dot and not
        // on a blended edge.
        EXPECT_EQ(dot.rgb(), NamedColor::cyan().rgb()) << dot.name().toStdString();
    }
}

namespace {
double luminance(const QColor& c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); }

// The label laid over a panel of that colour, as a tray that keeps its colours shows it.
QImage onPanel(const QImage& label, const QColor& panel) {
    QImage shown(label.size(), QImage::Format_RGB32);
    // With equal ratios the label lands pixel for pixel. Left at ratio 1, the panel would take a
    // 40 × 36 label of scale 2 shrunk to 20 × 18.
    shown.setDevicePixelRatio(label.devicePixelRatio());
    shown.fill(panel);
    QPainter painter(&shown);
    painter.drawImage(QPoint(0, 0), label);
    return shown;
}
} // namespace

// The glyph (no agent, or one without an avatar) reads on a dark panel as on a light one: a fair
// share of the pixels it covers stand out from the panel, whatever its colour.
TEST(MenuBarLabelImage, TheGlyphReadsOnDarkAndLightPanels) {
    const QString dir = qEnvironmentVariable("ONDREL_SCREENSHOT_DIR");
    for (const qreal scale : {1.0, 2.0}) {
        const QImage glyph = MenuBarLabelImage::compose(std::nullopt, scale);
        int covered = 0;
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x) covered += qAlpha(glyph.pixel(x, y)) > 128 ? 1 : 0;
        // With nothing covered, the threshold below would be 0 and an empty glyph would pass.
        ASSERT_GT(covered, 0);
        // On #333333 (luminance 0.2) a pixel must exceed 0.7 to stand out; on #DADADA (about 0.85)
        // it must stay below about 0.35. No single shade does both, so the glyph needs light and
        // dark pixels.
        for (const QColor panel : {QColor("#000000"), QColor("#2B2B2B"), QColor("#333333"), QColor("#DADADA"), QColor("#FFFFFF")}) {
            SCOPED_TRACE(panel.name().toStdString() + " at scale " + std::to_string(scale));
            const QImage shown = onPanel(glyph, panel);
            int standingOut = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    standingOut += std::abs(luminance(shown.pixelColor(x, y)) - luminance(panel)) > 0.5 ? 1 : 0;
            EXPECT_GE(standingOut, covered / 3) << standingOut << " of " << covered;
            // Dividing by the scale gives both scales the same saved size, 160 × 144, and the fast
            // transformation keeps pixel edges hard.
            if (!dir.isEmpty())
                shown.scaled(shown.size() * 8 / scale, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(QStringLiteral("%1/tray-glyph-%2-x%3.png").arg(dir, panel.name().mid(1)).arg(scale));
        }
    }
}
