// Control ids of the "Posterize" dialog, written once for its template
// (posterize.rc), its code (plugin.cpp) and its tests; plughost's --click
// takes them too. Plain macros, so that the resource compiler reads them.
#ifndef FILTERS_POSTERIZE_POSTERIZE_IDS_H
#define FILTERS_POSTERIZE_POSTERIZE_IDS_H

#define IDC_POSTERIZE_COLORS_BAR 102
#define IDC_POSTERIZE_CROP 103          // the "Crop Image..." button
#define IDC_POSTERIZE_COLORS_LABEL 104  // the count shown under its bar

#endif  // FILTERS_POSTERIZE_POSTERIZE_IDS_H
