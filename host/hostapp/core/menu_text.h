// Menu item texts made from plug-in labels. Portable; tested natively.
#pragma once

#include <string>
#include <vector>

// The label as a menu item shows it: '&' doubled, the plug-in's text kept.
std::string MenuItemText(const std::string& label);

// The labels as the items of one menu, each with an Alt letter of its own:
// the first letter of a word not yet taken, else any letter not yet taken
// (none when every letter is); case does not count.
std::vector<std::string> MenuTextsWithMnemonics(const std::vector<std::string>& labels);
