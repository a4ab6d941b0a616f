// Control ids of the "Flip" dialog, written once for its template
// (flip.rc), its code (plugin.cpp) and its tests; plughost's --click
// takes them too. Plain macros, so that the resource compiler reads them.
#ifndef FILTERS_FLIP_FLIP_IDS_H
#define FILTERS_FLIP_FLIP_IDS_H

#define IDC_FLIP_TOP_BOTTOM 102         // the "Top to Bottom" check box
#define IDC_FLIP_LEFT_RIGHT 103         // the "Left to Right" check box
#define IDC_FLIP_DEGREES_0 201          // the radio buttons "0 Degrees" to "270 Degrees"
#define IDC_FLIP_DEGREES_90 202
#define IDC_FLIP_DEGREES_180 203
#define IDC_FLIP_DEGREES_270 204

#endif  // FILTERS_FLIP_FLIP_IDS_H
