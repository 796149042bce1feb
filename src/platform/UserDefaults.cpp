/*
 * Keeps settings in a QSettings object with a custom JSON format: readJson() and writeJson()
 * convert between the file and QSettings' flat key map, and the class forwards to that object.
 * setValue(), remove() and clear() each sync before they return. The shared store sits in a slot
 * guarded by a mutex and is rebuilt when the settings path changes, so a reference from standard()
 * must not be kept across a path change or resetStandard().
 */
#include "platform/UserDefaults.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <cmath>

namespace {
QVariant fromJson(const QJsonValue& v) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        double whole = 0;
        // Whole numbers come back as integers: 3.0 gives qint64 3, while 2.5 stays a double. The
        // limit lies just under 2^53 (about 9.007e15), up to which a double holds every integer
        // exactly, and it also keeps the cast in range.
        if (std::modf(d, &whole) == 0.0 && std::fabs(d) < 9.0e15) return QVariant(qint64(d));
        return QVariant(d);
    }
    if (v.isArray()) {
        QVariantList list;
        for (const auto& item : v.toArray()) list.append(fromJson(item));
        return list;
    }
    if (v.isObject()) {
        QVariantMap map;
        const auto obj = v.toObject();
        for (auto it = obj.begin(); it != obj.end(); ++it) map.insert(it.key(), fromJson(it.value()));
        return map;
    }
    return v.toVariant();
}

bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray bytes = device.readAll();
    // An empty or blank file is an empty store, not a format error.
    if (bytes.trimmed().isEmpty()) return true;
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(bytes, &error);
    // A top-level array is refused like a syntax error, because keys need an object.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const auto obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it) map.insert(it.key(), fromJson(it.value()));
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
    QJsonObject obj;
    // Keys stay flat: "a/b" becomes one member of that name, not an object inside another.
    for (auto it = map.begin(); it != map.end(); ++it) obj.insert(it.key(), QJsonValue::fromVariant(it.value()));
    return device.write(QJsonDocument(obj).toJson(QJsonDocument::Indented)) >= 0;
}

std::unique_ptr<UserDefaults>& standardSlot() {
    static std::unique_ptr<UserDefaults> slot;
    return slot;
}
QMutex& standardMutex() {
    static QMutex mutex;
    return mutex;
}
} // namespace

QSettings::Format UserDefaults::jsonFormat() {
    // The static registers the format once per process; QSettings has only a limited number of
    // custom format slots.
    static const QSettings::Format format = QSettings::registerFormat("json", readJson, writeJson);
    return format;
}

UserDefaults::UserDefaults(const QString& filePath) {
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    store_ = std::make_unique<QSettings>(filePath, jsonFormat());
}

UserDefaults& UserDefaults::standard() {
    QMutexLocker lock(&standardMutex());
    auto& slot = standardSlot();
    if (!slot || slot->filePath() != AppPaths::settingsFile()) slot = std::make_unique<UserDefaults>(AppPaths::settingsFile());
    return *slot;
}

void UserDefaults::resetStandard() {
    QMutexLocker lock(&standardMutex());
    standardSlot().reset();
}

QVariant UserDefaults::value(const QString& key) const { return store_->value(key); }
bool UserDefaults::contains(const QString& key) const { return store_->contains(key); }
void UserDefaults::setValue(const QString& key, const QVariant& value) {
    store_->setValue(key, value);
    store_->sync();
}
void UserDefaults::remove(const QString& key) {
    store_->remove(key);
    store_->sync();
}
void UserDefaults::clear() {
    store_->clear();
    store_->sync();
}
void UserDefaults::sync() { store_->sync(); }
QString UserDefaults::filePath() const { return store_->fileName(); }
