// Control ids of the "Monochrome" dialog, written once for its template
// (monochrome.rc), its code (plugin.cpp) and its tests; plughost's --click
// takes them too. Plain macros, so that the resource compiler reads them.
#ifndef FILTERS_MONOCHROME_MONOCHROME_IDS_H
#define FILTERS_MONOCHROME_MONOCHROME_IDS_H

#define IDC_MONOCHROME_FIRST_CHIP 202   // the first of the eight colour chips, colour 0; chip k is this + k
#define IDC_MONOCHROME_RANGE_BAR 210
#define IDC_MONOCHROME_RAMP 211         // the "Ramp" check box
#define IDC_MONOCHROME_CROP 212         // the "Crop Image..." button

#endif  // FILTERS_MONOCHROME_MONOCHROME_IDS_H
