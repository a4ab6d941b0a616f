#include "tests/win32/dialog_template.h"

#include <cstring>

namespace {

// A walk over the template's 16-bit words that never reads past its end.
struct Reader {
    const uint8_t* begin;
    size_t size, at = 0;
    bool ok = true;

    uint16_t Word() {
        if (at + 2 > size) {
            ok = false;
            return 0;
        }
        uint16_t value;
        std::memcpy(&value, begin + at, 2);
        at += 2;
        return value;
    }
    uint32_t Dword() {
        const uint32_t low = Word();
        return low | (uint32_t{Word()} << 16);
    }
    void AlignToDword() { at = (at + 3) & ~size_t{3}; }

    // A NUL-terminated UTF-16 string; the templates hold ASCII only.
    std::string String() {
        std::string text;
        for (uint16_t c = Word(); ok && c != 0; c = Word()) text += c < 128 ? static_cast<char>(c) : '?';
        return text;
    }
    // A name or an ordinal (0xFFFF, then the number), as menus and classes are given.
    std::string NameOrOrdinal(bool* isOrdinal = nullptr, uint16_t* ordinal = nullptr) {
        const size_t start = at;
        if (Word() == 0xFFFF) {
            const uint16_t number = Word();
            if (isOrdinal) *isOrdinal = true;
            if (ordinal) *ordinal = number;
            return "#" + std::to_string(number);
        }
        at = start;
        if (isOrdinal) *isOrdinal = false;
        return String();
    }
};

std::string PredefinedClass(uint16_t atom) {
    switch (atom) {
    case 0x80: return "Button";
    case 0x81: return "Edit";
    case 0x82: return "Static";
    case 0x83: return "ListBox";
    case 0x84: return "ScrollBar";
    case 0x85: return "ComboBox";
    }
    return "#" + std::to_string(atom);
}

}  // namespace

bool ReadDialogTemplate(HMODULE module, const char* name, DialogTemplate* dialog) {
    HRSRC resource = module ? FindResourceA(module, name, MAKEINTRESOURCEA(5)) : nullptr;   // RT_DIALOG
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return false;
    Reader reader = {static_cast<const uint8_t*>(bytes), SizeofResource(module, resource)};

    *dialog = DialogTemplate();
    dialog->style = reader.Dword();
    // The extended form starts with its version 1 and the signature 0xFFFF.
    if ((dialog->style & 0xFFFF) == 1 && (dialog->style >> 16) == 0xFFFF) return false;
    reader.Dword();   // extended style
    const int count = reader.Word();
    dialog->x = static_cast<int16_t>(reader.Word());
    dialog->y = static_cast<int16_t>(reader.Word());
    dialog->width = static_cast<int16_t>(reader.Word());
    dialog->height = static_cast<int16_t>(reader.Word());
    dialog->menu = reader.NameOrOrdinal();
    dialog->windowClass = reader.NameOrOrdinal();
    dialog->caption = reader.String();
    if (dialog->style & DS_SETFONT) {
        dialog->pointSize = reader.Word();
        dialog->fontName = reader.String();
    }
    for (int i = 0; i < count && reader.ok; ++i) {
        reader.AlignToDword();
        TemplateControl control;
        control.style = reader.Dword();
        reader.Dword();   // extended style
        control.x = static_cast<int16_t>(reader.Word());
        control.y = static_cast<int16_t>(reader.Word());
        control.width = static_cast<int16_t>(reader.Word());
        control.height = static_cast<int16_t>(reader.Word());
        control.id = static_cast<int16_t>(reader.Word());
        bool predefined = false;
        uint16_t atom = 0;
        control.className = reader.NameOrOrdinal(&predefined, &atom);
        if (predefined) control.className = PredefinedClass(atom);
        control.text = reader.NameOrOrdinal();
        const uint16_t extra = reader.Word();
        reader.at += extra;
        dialog->controls.push_back(control);
    }
    return reader.ok && reader.at <= reader.size;
}
