// hostapp's own dialogs, which have no resource file: their templates made
// in memory.
#pragma once

#include <windows.h>

#include <vector>

// A dialog template in memory: DLGTEMPLATE, then its items, each on a
// DWORD boundary, with the strings as UTF-16.
struct DialogTemplate {
    std::vector<WORD> words;

    void Align() {
        if (words.size() % 2) words.push_back(0);
    }
    void Text(const char* text) {
        for (const char* c = text; *c; ++c) words.push_back(static_cast<unsigned char>(*c));
        words.push_back(0);
    }
    void Header(const char* title, short width, short height, WORD items) {
        DLGTEMPLATE head = {DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, items,
                            0, 0, width, height};
        const WORD* raw = reinterpret_cast<const WORD*>(&head);
        words.insert(words.end(), raw, raw + sizeof head / sizeof(WORD));
        words.push_back(0);   // no menu
        words.push_back(0);   // the standard class
        Text(title);
        words.push_back(8);   // point size
        Text("MS Shell Dlg");
    }
    void Item(WORD classAtom, DWORD style, short x, short y, short width, short height, WORD id, const char* text) {
        Align();
        DLGITEMTEMPLATE item = {WS_CHILD | WS_VISIBLE | style, 0, x, y, width, height, id};
        const WORD* raw = reinterpret_cast<const WORD*>(&item);
        words.insert(words.end(), raw, raw + sizeof item / sizeof(WORD));
        words.push_back(0xFFFF);
        words.push_back(classAtom);
        Text(text);
        words.push_back(0);   // no creation data
    }
};

constexpr WORD kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082;
