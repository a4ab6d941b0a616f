#include "frame/progress_record.h"

#include <cstddef>
#include <cstdio>

namespace {
// Copies `text` into a field of `capacity` bytes, cut to fit with its
// terminator; the bytes after the terminator are left as they were.
void CopyField(char* field, size_t capacity, const char* text) {
    size_t i = 0;
    for (; i + 1 < capacity && text[i] != '\0'; ++i) field[i] = text[i];
    field[i] = '\0';
}
}  // namespace

void StartProgressRecord(ProgressRecord* record, void* owner, const char* caption, uint32_t background) {
    record->owner = owner;
    CopyField(record->caption, sizeof record->caption, caption);
    CopyField(record->status, sizeof record->status, "Setting Up");
    record->background = background;
    record->bar = 0x00FF00;
    record->percent = 0;
}

void SetProgressPercent(ProgressRecord* record, int percent) {
    record->percent = percent;
    std::snprintf(record->status, sizeof record->status, "%d%% Done", percent);
}
