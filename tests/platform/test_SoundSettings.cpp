/*
 * Checks how an Exec line becomes an argument list, then follows one panel from its desktop entry
 * to a running process. The second test builds a data folder holding an entry and a small script,
 * and the script's output file shows which arguments really arrived.
 */
#include "platform/SoundSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// The desktop's sound settings, found by their desktop entries and started without a shell.

TEST(SoundSettingsTest, ExecLinesSplitAsDesktopEntriesQuoteThem) {
    struct Case { QString exec; QStringList args; };
    // Field codes such as %u and %F vanish, %% becomes one percent sign, and a semicolon is an
    // ordinary character, so ";rm" is just another argument.
    const Case cases[] = {
        {"gnome-control-center sound", {"gnome-control-center", "sound"}},
        {"systemsettings kcm_pulseaudio %u", {"systemsettings", "kcm_pulseaudio"}},
        {"\"/opt/my panel/bin/run\" --page \"a \\\"b\\\"\" %F", {"/opt/my panel/bin/run", "--page", "a \"b\""}},
        {"tool  100%% ;rm -rf /", {"tool", "100%", ";rm", "-rf", "/"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SoundSettings::splitExec(c.exec), c.args) << c.exec.toStdString();
}

TEST(SoundSettingsTest, TheFirstKnownPanelIsStartedAsAProgram) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // Both variables point into the temporary folder, so panels installed on the machine cannot be
    // found.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    qputenv("XDG_DATA_DIRS", data.filePath("none").toUtf8());
    EXPECT_TRUE(SoundSettings::command().isEmpty());
    EXPECT_FALSE(SoundSettings::open());

    // A panel whose program writes its arguments where the test reads them.
    QDir(data.path()).mkpath("applications");
    const QString script = data.filePath("panel.sh");
    QFile program(script);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    // Each argument is written with a bar after it, so the single "kcm_pulseaudio|" also shows
    // that %u was not passed on.
    program.write("#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.out\"\n");
    program.close();
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile entry(data.filePath("applications/kcm_pulseaudio.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // Only the entry's own group counts, not an action's.
    entry.write(("[Desktop Action x]\nExec=wrong\n[Desktop Entry]\nType=Application\nExec=" + script +
                 " kcm_pulseaudio %u\n").toUtf8());
    entry.close();
    EXPECT_EQ(SoundSettings::command(), (QStringList{script, "kcm_pulseaudio"}));
    ASSERT_TRUE(SoundSettings::open());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(script + ".out"); }, 5000));
    // The shell creates the output file before printf fills it, so its existence alone does not
    // mean the text is there.
    QTest::qWait(100);
    QFile out(script + ".out");
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), "kcm_pulseaudio|");
}
