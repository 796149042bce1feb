#pragma once
#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>

// The typed user-defaults store: one JSON file, so an integer stays an integer, a string a string
// and a list of strings a list (Qt's INI files cannot tell them apart).
class UserDefaults {
public:
    explicit UserDefaults(const QString& filePath);

    // The app's own store at AppPaths::settingsFile(); reset() drops it so it is reopened at the
    // current path (tests that change HOME call it).
    static UserDefaults& standard();
    static void resetStandard();

    QVariant value(const QString& key) const; // invalid when absent
    bool contains(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void clear(); // drops every key (the uninstaller)
    void sync();
    QString filePath() const;

    static QSettings::Format jsonFormat();

private:
    std::unique_ptr<QSettings> store_;
};

// Where a holder reads and writes its defaults: the store it was given, else the standard store as
// it is at each use. The standard store is replaced when its path changes, so it is never held.
class UserDefaultsRef {
public:
    UserDefaultsRef(UserDefaults* given = nullptr) : given_(given) {}
    UserDefaults& operator*() const { return given_ ? *given_ : UserDefaults::standard(); }
    UserDefaults* operator->() const { return &**this; }
    operator UserDefaults*() const { return &**this; }

private:
    UserDefaults* given_;
};
