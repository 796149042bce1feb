#pragma once
#include "platform/UserDefaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

// A user-defaults store over a file that already holds `stored`, as a previous launch left it. Each
// one has a folder of its own: Qt keeps parsed settings files in memory by path.
class StoredDefaults {
public:
    explicit StoredDefaults(const QJsonObject& stored) : path_(dir_.filePath("settings.json")) {
        QFile file(path_);
        if (file.open(QIODevice::WriteOnly)) file.write(QJsonDocument(stored).toJson());
        file.close();
        store_ = std::make_unique<UserDefaults>(path_);
    }

    UserDefaults* get() const { return store_.get(); }
    QString path() const { return path_; }
    // What a later launch reads back.
    QVariant reread(const QString& key) const { return UserDefaults(path_).value(key); }

private:
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<UserDefaults> store_;
};
