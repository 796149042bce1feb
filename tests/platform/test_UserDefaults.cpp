/*
 * Writes values through one UserDefaults, reads them through another on the same path, and looks
 * at the JSON file itself to see that types survive. The second test starts from a file that does
 * not parse and expects an empty store that still accepts changes.
 */
#include "platform/UserDefaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(UserDefaults, KeepsTypesAcrossReopening) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    {
        UserDefaults d(path);
        // The number 7 and the string "7" look alike as text, so only their types tell them apart
        // later.
        d.setValue("int", 7);
        d.setValue("zero", 0);
        d.setValue("string", QStringLiteral("7"));
        d.setValue("list", QStringList{"a"});
        d.setValue("real", 1.5);
        d.setValue("flag", true);
    }
    UserDefaults reopened(path);
    // Either integer width will do; what matters is that the number does not come back as a double
    // or a string.
    auto isInteger = [](const QVariant& v) { return v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong; };
    EXPECT_TRUE(isInteger(reopened.value("int")));
    EXPECT_EQ(reopened.value("int").toInt(), 7);
    EXPECT_EQ(reopened.value("zero").toInt(), 0);
    EXPECT_EQ(reopened.value("string").typeId(), QMetaType::QString);
    EXPECT_NE(reopened.value("list").typeId(), QMetaType::QString);
    EXPECT_EQ(reopened.value("list").toStringList(), QStringList{"a"});
    EXPECT_DOUBLE_EQ(reopened.value("real").toDouble(), 1.5);
    EXPECT_EQ(reopened.value("flag").typeId(), QMetaType::Bool);
    EXPECT_FALSE(reopened.value("missing").isValid());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto doc = QJsonDocument::fromJson(file.readAll());
    // JSON has one number type, so Qt reports an integer as a double here too.
    EXPECT_TRUE(doc.object().value("int").isDouble());
    EXPECT_TRUE(doc.object().value("string").isString());
}

TEST(UserDefaults, RemoveAndUnreadableFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    UserDefaults d(path);
    EXPECT_FALSE(d.contains("x"));
    d.setValue("x", QStringLiteral("y"));
    EXPECT_EQ(d.value("x").toString(), "y");
    d.remove("x");
    // A new object on the same path shows that the removal reaches beyond d.
    EXPECT_FALSE(UserDefaults(path).contains("x"));
}
