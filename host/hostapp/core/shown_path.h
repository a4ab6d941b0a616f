// A path as hostapp shows it. Portable; tested natively.
#pragma once

#include <string>

// With `unixNames` (hostapp started from a Linux shell, which named its
// files as Linux paths), a path on Wine's drive of the root folder, Z:, reads
// as the Linux path it stands for ("Z:\home\a.png" -> "/home/a.png");
// anything else, and every path without `unixNames`, as it is.
std::string ShownPath(const std::string& path, bool unixNames);
