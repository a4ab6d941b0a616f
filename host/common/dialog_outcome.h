// What a plug-in's ImageProcessDialog call ended with, for both hosts: 1
// runs the filter, 0 is Cancel, and -1 is "Crop Image..." only when a dialog
// did come up, since the platform's failure to make the dialog is -1 too.
#pragma once

#include <windows.h>

#include "host/common/plugin_module.h"

enum class DialogOutcome {
    kRun,        // OK: run DoImageProcess on the rectangle
    kCrop,       // "Crop Image...": cut the picture down to the rectangle
    kCancelled,  // Cancel: the picture stays as it is
    kNotShown,   // the dialog could not be shown (any other result, or -1 without a window)
};

// The outcome of `result` from a call during which a top-level window did
// or did not come up.
DialogOutcome DialogOutcomeOf(int result, bool windowCameUp);

// Calls the plug-in's ImageProcessDialog on this thread, noting whether a
// top-level window was made meanwhile. `result` receives the raw value for
// messages.
DialogOutcome ShowPluginDialog(const PluginModule& plugin, HWND owner, int* result);
