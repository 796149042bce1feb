#include "common/VisibleText.h"

#include <gtest/gtest.h>

// What a card shows of a path or a name is exactly what is granted: nothing breaks the line,
// nothing reorders it, and an escape never reads as the characters it is written with.
TEST(VisibleText, ControlsAndBidirectionalControlsShowAsEscapesAndTheRestAsWritten) {
    const struct {
        const char* name;
        QString text;
        QString shown;
    } cases[] = {
        {"plain", "/srv/data/report.txt", "/srv/data/report.txt"},
        {"newline", "/srv/safe\n/etc", "/srv/safe\\n/etc"},
        {"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
        {"right-to-left override", QString("/srv/safe") + QChar(0x202E) + "txt.exe", "/srv/safe\\u202Etxt.exe"},
        {"isolates and marks", QString(QChar(0x2066)) + "x" + QChar(0x2069) + QChar(0x200F) + QChar(0x061C),
         "\\u2066x\\u2069\\u200F\\u061C"},
        {"escape and delete", QString("a") + QChar(0x1B) + "b" + QChar(0x7F), "a\\u001Bb\\u007F"},
        {"C1 next line", QString("a") + QChar(0x85) + "b", "a\\u0085b"},
        {"line and paragraph separators", QString("a") + QChar(0x2028) + "b" + QChar(0x2029), "a\\u2028b\\u2029"},
        {"a backslash of the name's own", "C:\\n", "C:\\\\n"},
        {"accents, emoji and other scripts", QString::fromUtf8("/home/zoë/файлы/👩‍💻.md"),
         QString::fromUtf8("/home/zoë/файлы/👩‍💻.md")},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(visibleText(c.text).toStdString(), c.shown.toStdString());
    }
}
