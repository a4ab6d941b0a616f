// Messages of the stand-in chip and spin controls that only the tests use:
// the plug-ins set and hear the controls through the messages of
// frame/image.h and never read them back.
#pragma once

// CCM_GETCHIP (wParam 0, lParam ChipRecord*): fills the record with the
// chip's state (1 on, 0 off) and colour; returns 1.
// SCM_GETSPIN (wParam 0, lParam SpinRecord*): fills the record with the
// spin's value, low, high and step; returns 1.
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
