#include "platform/UrlSchemeHandler.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

// The desktop entry names an icon; the icon goes into the user's icon theme folder with the entry,
// and is put back when it is missing or another.
TEST(UrlSchemeHandler, TheEntrysIconIsInstalledWithIt) {
    ScopedHome home;
    ASSERT_TRUE(UrlSchemeHandler::ensureRegistered("/opt/ondrel/bin/ondrel"));
    const QString entry = QString::fromUtf8(testfiles::readBytes(UrlSchemeHandler::desktopEntryPath()));
    const auto icon = QRegularExpression("\nIcon=([^\n]+)\n").match(entry);
    ASSERT_TRUE(icon.hasMatch()) << entry.toStdString();
    const QString installed = home.path() + "/.local/share/icons/hicolor/scalable/apps/" + icon.captured(1) + ".svg";
    EXPECT_EQ(UrlSchemeHandler::iconPath(), installed);
    const QByteArray mark = testfiles::readBytes(QStringLiteral(ONDREL_SOURCE_DIR "/packaging/app-icon.svg"));
    ASSERT_FALSE(mark.isEmpty());
    EXPECT_EQ(testfiles::readBytes(installed), mark);

    for (const char* state : {"missing", "another"}) {
        SCOPED_TRACE(state);
        if (QByteArray(state) == "missing") ASSERT_TRUE(QFile::remove(installed));
        else testfiles::writeFile(installed, "<svg/>");
        ASSERT_TRUE(UrlSchemeHandler::ensureRegistered("/opt/ondrel/bin/ondrel"));
        EXPECT_EQ(testfiles::readBytes(installed), mark);
    }
}
