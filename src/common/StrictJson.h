#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// Reads one JSON object into a record the strict way: a required key must be present with the
// right type; an optional key that is missing or null is absent, but one that is present with the
// wrong type spoils the record. After reading, ok() says whether the record stands. Nothing is
// converted: a number is never a string, 1 is never true.
class StrictJson {
public:
    explicit StrictJson(const QJsonObject& object) : object_(object) {}

    bool ok() const { return ok_; }
    void fail() { ok_ = false; }

    QString requiredString(const char* key) { return required(key, &StrictJson::asString); }
    bool requiredBool(const char* key) { return required(key, &StrictJson::asBool); }
    QStringList requiredStringList(const char* key) { return required(key, &StrictJson::asStringList); }
    QMap<QString, QString> requiredStringMap(const char* key) { return required(key, &StrictJson::asStringMap); }
    QJsonArray requiredArray(const char* key) { return required(key, &StrictJson::asArray); }

    std::optional<QString> optionalString(const char* key) { return optional(key, &StrictJson::asString); }
    std::optional<bool> optionalBool(const char* key) { return optional(key, &StrictJson::asBool); }
    std::optional<QStringList> optionalStringList(const char* key) { return optional(key, &StrictJson::asStringList); }
    std::optional<QJsonObject> optionalObject(const char* key) { return optional(key, &StrictJson::asObject); }

    // Each element through `decode`; one that does not decode spoils the list.
    template <typename T, typename Decode>
    static std::optional<QList<T>> list(const QJsonValue& value, Decode decode) {
        if (!value.isArray()) return std::nullopt;
        QList<T> out;
        for (const QJsonValue& element : value.toArray()) {
            std::optional<T> item = decode(element);
            if (!item) return std::nullopt;
            out.append(std::move(*item));
        }
        return out;
    }

    static std::optional<QString> asString(const QJsonValue& v) {
        if (!v.isString()) return std::nullopt;
        return v.toString();
    }
    static std::optional<bool> asBool(const QJsonValue& v) {
        if (!v.isBool()) return std::nullopt;
        return v.toBool();
    }
    static std::optional<QJsonObject> asObject(const QJsonValue& v) {
        if (!v.isObject()) return std::nullopt;
        return v.toObject();
    }
    static std::optional<QJsonArray> asArray(const QJsonValue& v) {
        if (!v.isArray()) return std::nullopt;
        return v.toArray();
    }
    static std::optional<QStringList> asStringList(const QJsonValue& v) {
        return list<QString>(v, [](const QJsonValue& e) { return asString(e); });
    }
    static std::optional<QMap<QString, QString>> asStringMap(const QJsonValue& v) {
        if (!v.isObject()) return std::nullopt;
        const QJsonObject object = v.toObject();
        QMap<QString, QString> out;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!it.value().isString()) return std::nullopt;
            out.insert(it.key(), it.value().toString());
        }
        return out;
    }

private:
    template <typename Read>
    auto required(const char* key, Read read) -> typename decltype(read(QJsonValue()))::value_type {
        auto value = read(object_.value(QLatin1String(key)));
        if (!value) {
            ok_ = false;
            return {};
        }
        return *value;
    }
    template <typename Read>
    auto optional(const char* key, Read read) -> decltype(read(QJsonValue())) {
        const QJsonValue v = object_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) return std::nullopt;
        auto value = read(v);
        if (!value) ok_ = false;
        return value;
    }

    QJsonObject object_;
    bool ok_ = true;
};
