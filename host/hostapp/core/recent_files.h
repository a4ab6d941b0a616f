// hostapp's own settings file: the pictures opened or saved last, newest
// first, as INI text:
//   [Recent]
//   File1=C:\pictures\cat.png
// Portable; tested natively.
#pragma once

#include <string>
#include <vector>

constexpr size_t kMostRecent = 8;

// The Recent list of the settings text; lines it does not know are skipped.
std::vector<std::string> ParseRecent(const std::string& text);

// The settings text for a Recent list.
std::string FormatRecent(const std::vector<std::string>& recent);

// The lines of the settings text outside its [Recent] section (the other
// settings), to be kept when the list is written again.
std::string BesideRecent(const std::string& text);

// The list with `path` first, an earlier entry of the same file (letters'
// case aside, as file names on Windows) dropped, at most kMostRecent long.
std::vector<std::string> WithRecent(std::vector<std::string> recent, const std::string& path);

// The list without `path`.
std::vector<std::string> WithoutRecent(std::vector<std::string> recent, const std::string& path);
