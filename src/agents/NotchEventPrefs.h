#pragma once

// The notch's preference switches, read from the engine's configuration by the agents model;
// every one on at start except `muteFullscreen`.
struct NotchEventPrefs {
    bool approvals = true;
    bool asks = true;
    bool mentions = true;
    bool secrets = true;
    bool pairing = true;
    bool money = true;
    bool credits = true;
    bool notchEnabled = true;
    bool messages = true;
    bool allActivity = true;
    bool hideFullscreen = true;
    bool muteFullscreen = false;
    bool respectFocus = true;

    bool operator==(const NotchEventPrefs&) const = default;
};
