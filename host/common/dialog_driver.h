// Drives the next modal dialog of this thread as a user would: once it is
// up, clicks the listed controls in order (BM_CLICK) and then the final
// button. Used by plughost's --dialog ok|cancel and by the tests.
#pragma once

#include <windows.h>

#include <vector>

// Arms a thread timer that acts on the first dialog window that shows.
void DriveNextDialog(const std::vector<int>& clicks, int finalButton);

// Disarms the timer when the dialog never came up.
void StopDrivingDialogs();

// The visible dialog window (#32770) of this thread, if any.
HWND FindThreadDialog();
