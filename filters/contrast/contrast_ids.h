// Control ids of the "Contrast" dialog, written once for its template
// (contrast.rc), its code (plugin.cpp) and its tests; plughost's --click
// takes them too. Plain macros, so that the resource compiler reads them.
#ifndef FILTERS_CONTRAST_CONTRAST_IDS_H
#define FILTERS_CONTRAST_CONTRAST_IDS_H

#define IDC_CONTRAST_STRETCH_LABEL 102
#define IDC_CONTRAST_STRETCH_BAR 103
#define IDC_CONTRAST_SHIFT_LABEL 104
#define IDC_CONTRAST_SHIFT_BAR 105
#define IDC_CONTRAST_CROP 106           // the "Crop Image..." button

#endif  // FILTERS_CONTRAST_CONTRAST_IDS_H
