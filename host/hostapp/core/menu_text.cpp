#include "host/hostapp/core/menu_text.h"

#include <cctype>

std::string MenuItemText(const std::string& label) {
    std::string text;
    for (char c : label) {
        if (c == '&') text += '&';
        text += c;
    }
    return text;
}

std::vector<std::string> MenuTextsWithMnemonics(const std::vector<std::string>& labels) {
    bool taken[26] = {};
    std::vector<std::string> texts;
    for (const std::string& label : labels) {
        auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) && (c & 0x80) == 0; };
        auto free = [&](size_t i) { return letter(label[i]) && !taken[std::tolower(label[i]) - 'a']; };
        size_t pick = label.size();
        for (size_t i = 0; i < label.size() && pick == label.size(); ++i)
            if ((i == 0 || label[i - 1] == ' ') && free(i)) pick = i;
        for (size_t i = 0; i < label.size() && pick == label.size(); ++i)
            if (free(i)) pick = i;
        if (pick < label.size()) taken[std::tolower(label[pick]) - 'a'] = true;
        texts.push_back(MenuItemText(label.substr(0, pick)) + (pick < label.size() ? "&" : "") +
                        MenuItemText(label.substr(pick)));
    }
    return texts;
}
