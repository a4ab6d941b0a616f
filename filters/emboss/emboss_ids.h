// Control ids of the "Emboss" dialog, written once for its template
// (emboss.rc), its code (plugin.cpp) and its tests; plughost's --click
// takes them too. Plain macros, so that the resource compiler reads them.
#ifndef FILTERS_EMBOSS_EMBOSS_IDS_H
#define FILTERS_EMBOSS_EMBOSS_IDS_H

#define IDC_EMBOSS_CROP 102             // the "Crop Image..." button
#define IDC_EMBOSS_COLOR_GROUP 111      // the "Emboss Color" group box
#define IDC_EMBOSS_DEPTH_BAR 201
#define IDC_EMBOSS_DEPTH_LABEL 202      // the depth shown under its bar
#define IDC_EMBOSS_STONE_BAR 301
#define IDC_EMBOSS_STONE_LABEL 302
#define IDC_EMBOSS_ANGLE_BAR 401
#define IDC_EMBOSS_ANGLE_LABEL 402
#define IDC_EMBOSS_USE_COLOR 501        // the "Use " check box
#define IDC_EMBOSS_COLOR_CHIP 502       // the emboss colour

#endif  // FILTERS_EMBOSS_EMBOSS_IDS_H
