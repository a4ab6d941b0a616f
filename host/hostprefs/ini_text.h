// The settings store's file format: INI text with one [SECTION] per plug-in
// and KEY=VALUE lines holding signed decimal values. Portable, so the parser
// is tested and fuzzed natively.
#pragma once

#include <cstdint>
#include <string>

// Finds KEY in [SECTION] (both matched without regard to case; the first
// occurrence counts). False when the section or key is missing or the value is
// not a signed decimal number within 32 bits.
bool IniLookup(const std::string& text, const char* section, const char* key, int32_t* value);

// Returns the text with KEY in [SECTION] set to value: the existing line is
// replaced, or the key is added at the end of its section, or a new section is
// appended. Every other line is kept as it was.
std::string IniUpdate(const std::string& text, const char* section, const char* key, int32_t value);

// Parses a whole signed decimal number within 32 bits, allowing surrounding
// blanks.
bool ParseInt32(const char* begin, const char* end, int32_t* value);
