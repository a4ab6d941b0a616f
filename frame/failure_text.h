// The text of the "General Failure" report, shared by the plug-ins and the
// native tests so both see the same words.
#pragma once

#include <cstddef>

// Writes "<source> - <function>(): <line>\n<call>\nErrno = <error>" into
// `text`, cut to `capacity` bytes with a terminator.
void FormatProgressFailure(char* text, size_t capacity, const char* source, const char* function,
                           int line, const char* call, unsigned long error);
