#pragma once

// Prepares Qt WebEngine before the application object exists.
namespace WebEngineSetup {
void beforeApplication();
}
