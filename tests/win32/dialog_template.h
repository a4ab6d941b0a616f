// Reads a dialog template (the DIALOG form) from a module's resources, so a
// test can check a plug-in's template control by control as it was built.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct TemplateControl {
    int id;                  // the 16-bit id, sign-extended: -1 for a control without one
    std::string className;   // predefined classes by name ("Button", "Static", "ScrollBar", ...)
    std::string text;
    int x, y, width, height;   // dialog units
    DWORD style;
};

struct DialogTemplate {
    DWORD style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::string menu, windowClass, caption;
    int pointSize = 0;         // with DS_SETFONT
    std::string fontName;
    std::vector<TemplateControl> controls;
};

// The template `name` (RT_DIALOG) of `module`; false when the module has no
// such resource, or it is the extended form or cut short.
bool ReadDialogTemplate(HMODULE module, const char* name, DialogTemplate* dialog);
