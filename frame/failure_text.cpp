/*
 * Builds the failure report's text in the caller's buffer, with no allocation.
 */
#include "frame/failure_text.h"

#include <cstdio>

void FormatProgressFailure(char* text, size_t capacity, const char* source, const char* function,
                           int line, const char* call, unsigned long error) {
    // With no room even for the terminator, `text` stays untouched.
    if (capacity == 0) return;
    std::snprintf(text, capacity, "%s - %s(): %d\n%s\nErrno = %lu", source, function, line, call, error);
}
