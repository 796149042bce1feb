/*
 * Builds settings on a temporary store and empties the test keychain before and after use.
 */
#pragma once
#include "app/AppSettings.h"
#include "app/KeychainBridge.h"
#include "platform/UserDefaults.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// Settings of their own in a temporary store, pointed at the given engine.
struct TestSettings {
    QTemporaryDir dir;
    // Declared after dir, whose path it needs, and before settings, which points to it and so must
    // be destroyed first.
    UserDefaults defaults{dir.filePath("settings.json")};
    std::unique_ptr<AppSettings> settings;
    explicit TestSettings(const QString& engineURL = {}) {
        KeychainBridge::removeAll();
        // Stored before AppSettings is constructed, so the address is already there.
        if (!engineURL.isEmpty()) defaults.setValue("engineURL", engineURL);
        settings = std::make_unique<AppSettings>(&defaults);
    }
    ~TestSettings() { KeychainBridge::removeAll(); }
    void makeRemote(const QString& url, const QString& token) {
        settings->setRemoteURLString(url);
        settings->setRemoteToken(token);
    }
};
