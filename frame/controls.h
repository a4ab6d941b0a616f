// The records and messages that pass between a plug-in and the host's
// control library (hostctls): the progress window, the colour chip and the
// spin control, pinned to their byte layout. No <windows.h> here: the pixel
// kernels reach the progress record through frame/services.h and also build
// natively.
#pragma once

#include <cstddef>
#include <cstdint>

// The description of a progress window, as hostctls reads it.
struct ProgressRecord {
    void* owner;          // window handle, possibly null
    char caption[30];
    char status[30];
    uint32_t background;  // COLORREF 0x00BBGGRR
    uint32_t bar;         // COLORREF
    int32_t percent;
};

struct ChipRecord {
    int32_t state;        // 1 on, 0 off
    uint32_t colour;      // COLORREF
};

struct SpinRecord {
    int32_t value;
    int32_t low;
    int32_t high;
    int32_t step;
};

static_assert(offsetof(ProgressRecord, caption) == sizeof(void*), "ProgressRecord.caption");
static_assert(sizeof(ChipRecord) == 8, "ChipRecord");
static_assert(sizeof(SpinRecord) == 16, "SpinRecord");

#if UINTPTR_MAX == 0xFFFFFFFFu
// The layout hostctls relies on, on the 32-bit target.
static_assert(offsetof(ProgressRecord, status) == 34, "ProgressRecord.status");
static_assert(offsetof(ProgressRecord, background) == 64, "ProgressRecord.background");
static_assert(offsetof(ProgressRecord, bar) == 68, "ProgressRecord.bar");
static_assert(offsetof(ProgressRecord, percent) == 72, "ProgressRecord.percent");
static_assert(sizeof(ProgressRecord) == 76, "ProgressRecord size");
#endif

// Messages between plug-ins and the host's controls (WM_USER = 1024). The
// receiver copies what it needs while it handles the message, so the
// sender's record may be a temporary.
enum : unsigned {
    SCM_SETSPIN = 1034,        // dialog to spin: lParam SpinRecord*
    SCN_VALUECHANGED = 1035,   // spin to its dialog: lParam the new value
    CCM_SETCHIP = 1044,        // dialog to chip: lParam ChipRecord*
    CCN_COLORCHANGED = 1045,   // chip to its dialog: wParam the chip's id, lParam the new colour
    CCN_STATECHANGED = 1046,   // chip to its dialog: wParam the chip's id, lParam the new state
    TDM_SETPROGRESS = 1065,    // filter to progress window: lParam ProgressRecord*
    TDM_CLOSE = 1066,          // filter to progress window: lParam ProgressRecord*
};

// Read-back messages of the stand-in chip and spin controls, which only the
// tests use; the plug-ins set and hear the controls and never read them back.
// Each fills the record that lParam points at (wParam 0) and returns 1:
// CCM_GETCHIP with the chip's state and colour, SCM_GETSPIN with the spin's
// value, low, high and step.
enum : unsigned {
    SCM_GETSPIN = 1036,   // WM_USER+12
    CCM_GETCHIP = 1047,   // WM_USER+23
};

// How a user works the controls, for tests that act as one:
// - chip: a left click (button down and up inside the chip) opens the colour
//   dialog; a right click switches a chip with style bit 1 on or off. A
//   disabled chip takes neither.
// - spin: a left click on the upper half of the control steps the value up,
//   on the lower half down; holding the button repeats the step.
