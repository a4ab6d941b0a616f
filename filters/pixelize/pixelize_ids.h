// Control ids of the "Pixelize" dialog, written once for its template
// (pixelize.rc), its code (plugin.cpp) and its tests; plughost's --click
// takes them too. Plain macros, so that the resource compiler reads them.
#ifndef FILTERS_PIXELIZE_PIXELIZE_IDS_H
#define FILTERS_PIXELIZE_PIXELIZE_IDS_H

#define IDC_PIXELIZE_GRAIN_BAR 102
#define IDC_PIXELIZE_GRAIN_LABEL 103    // the grain shown under its bar
#define IDC_PIXELIZE_CROP 104           // the "Crop Image..." button

#endif  // FILTERS_PIXELIZE_PIXELIZE_IDS_H
