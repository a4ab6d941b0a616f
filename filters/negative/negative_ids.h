// Control ids of the "Negative" dialog, written once for its template
// (negative.rc), its code (plugin.cpp) and its tests; plughost's --click
// takes them too. Plain macros, so that the resource compiler reads them.
#ifndef FILTERS_NEGATIVE_NEGATIVE_IDS_H
#define FILTERS_NEGATIVE_NEGATIVE_IDS_H

#define IDC_NEGATIVE_COLORS_LABEL 102   // "Colors:"
#define IDC_NEGATIVE_FIRST_CHIP 103     // the first of the eight colour chips, colour 0; chip k is this + k
#define IDC_NEGATIVE_RAMP 120           // the "Ramp" check box
#define IDC_NEGATIVE_DISTANCE_LABEL 121 // "Distance:"
#define IDC_NEGATIVE_DISTANCE_EDIT 122
#define IDC_NEGATIVE_DISTANCE_SPIN 123
#define IDC_NEGATIVE_CROP 130           // the "Crop Image..." button

#endif  // FILTERS_NEGATIVE_NEGATIVE_IDS_H
