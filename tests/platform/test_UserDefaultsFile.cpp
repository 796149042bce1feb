/*
 * Writes JSON by hand and checks the exact types UserDefaults gives for it, with no earlier
 * setValue() that could have supplied them.
 */
#include "platform/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A file written by another run (not this process's cache) keeps its types too.
TEST(UserDefaults, ReadsTypesFromAFileOnDisk) {
    QTemporaryDir dir;
    const QString path = dir.filePath("written-elsewhere.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"int": 7, "zero": 0, "string": "7", "list": ["a", "b"], "mixed": ["a", 1], "real": 2.5})");
    // Closing flushes the text to disk before UserDefaults reads it.
    f.close();
    UserDefaults d(path);
    // The type is exact here: whole numbers become LongLong, while 2.5 stays a double.
    EXPECT_EQ(d.value("int").typeId(), QMetaType::LongLong);
    EXPECT_EQ(d.value("int").toInt(), 7);
    EXPECT_EQ(d.value("zero").toInt(), 0);
    EXPECT_EQ(d.value("string").typeId(), QMetaType::QString);
    EXPECT_EQ(d.value("list").typeId(), QMetaType::QVariantList);
    EXPECT_EQ(d.value("list").toStringList(), (QStringList{"a", "b"}));
    // Elements are converted one by one, so a number next to a string keeps its integer type.
    EXPECT_EQ(d.value("mixed").toList().at(1).typeId(), QMetaType::LongLong);
    EXPECT_EQ(d.value("real").typeId(), QMetaType::Double);
}
