#pragma once

// The whole app draws dark, whatever the desktop's own setting.
namespace DarkAppearance {
void apply();
}
