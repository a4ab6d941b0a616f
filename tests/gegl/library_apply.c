/* Runs one filter of libimagefilters on a picture of raw RGBA bytes, for
 * the GEGL tests to compare the module's results with.
 *
 *   library_apply FILTER IN OUT [NAME=VALUE | NAME[K]=VALUE | clock=N]...
 *
 * IN and OUT are "WIDTH HEIGHT\n" and then 8-bit RGBA bytes, rows top
 * first. NAME is a setting of the library's table; K picks an element of
 * an array (from 0); VALUE is a number (0x.. for a colour, 0x00BBGGRR).
 * The record starts at the filter's defaults; clock=N fixes the clock the
 * stone texture is drawn from. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "library/imagefilters.h"

static int fail(const char* what, const char* detail) {
    fprintf(stderr, "library_apply: %s: %s\n", what, detail);
    return 2;
}

/* Writes VALUE into the record at the setting NAME or NAME[K]. */
static int set_setting(const imagefilters_filter* filter, void* record, const char* assignment) {
    char name[64];
    const char* equals = strchr(assignment, '=');
    if (!equals || (size_t)(equals - assignment) >= sizeof name) return 0;
    memcpy(name, assignment, (size_t)(equals - assignment));
    name[equals - assignment] = '\0';
    long element = -1;
    char* bracket = strchr(name, '[');
    if (bracket) {
        element = strtol(bracket + 1, NULL, 10);
        *bracket = '\0';
    }
    long value = strtol(equals + 1, NULL, 0);
    for (size_t s = 0; s < filter->setting_count; s++) {
        const imagefilters_setting* setting = &filter->settings[s];
        if (strcmp(setting->name, name) != 0) continue;
        if ((element >= 0) != (setting->count > 0 && setting->kind != IMAGEFILTERS_CHIPS)) return 0;
        if (element >= setting->count) return 0;
        int32_t field = (int32_t)value;
        memcpy((char*)record + setting->offset + (element > 0 ? (size_t)element * 4 : 0), &field, sizeof field);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 4) return fail("usage", "library_apply FILTER IN OUT [NAME=VALUE]...");
    const imagefilters_filter* filter = imagefilters_find_filter(argv[1]);
    if (!filter) return fail(argv[1], "no such filter");

    FILE* in = fopen(argv[2], "rb");
    if (!in) return fail(argv[2], "cannot be opened");
    int width = 0, height = 0;
    if (fscanf(in, "%d %d", &width, &height) != 2 || fgetc(in) != '\n' || width <= 0 || height <= 0 ||
        width > 65536 || height > 65536) {
        fclose(in);
        return fail(argv[2], "not a raw RGBA picture");
    }
    size_t bytes = (size_t)width * (size_t)height * 4;
    unsigned char* pixels = malloc(bytes);
    if (!pixels || fread(pixels, 1, bytes, in) != bytes) {
        fclose(in);
        return fail(argv[2], "too short");
    }
    fclose(in);

    void* record = calloc(1, filter->settings_size ? filter->settings_size : 1);
    imagefilters_defaults(filter, record);
    imagefilters_run run;
    imagefilters_run_defaults(&run);
    run.fixed_clock = 1;
    for (int i = 4; i < argc; i++) {
        if (strncmp(argv[i], "clock=", 6) == 0) run.clock_seconds = (int32_t)strtol(argv[i] + 6, NULL, 0);
        else if (!set_setting(filter, record, argv[i])) return fail(argv[i], "not a setting of this filter");
    }

    /* RGBA to the library's blue, green, red, fourth byte, and back. */
    for (size_t i = 0; i < bytes; i += 4) {
        unsigned char red = pixels[i];
        pixels[i] = pixels[i + 2];
        pixels[i + 2] = red;
    }
    imagefilters_picture picture = {.width = width, .height = height, .stride = (int64_t)width * 4,
                                    .pixels = pixels, .rows = IMAGEFILTERS_TOP_DOWN};
    int status = imagefilters_apply(filter->name, &picture, NULL, filter->settings_size ? record : NULL, &run);
    if (status != IMAGEFILTERS_OK) return fail(filter->name, imagefilters_message(status));
    for (size_t i = 0; i < bytes; i += 4) {
        unsigned char blue = pixels[i];
        pixels[i] = pixels[i + 2];
        pixels[i + 2] = blue;
    }

    FILE* out = fopen(argv[3], "wb");
    if (!out) return fail(argv[3], "cannot be written");
    fprintf(out, "%d %d\n", picture.width, picture.height);
    int written = fwrite(pixels, 1, bytes, out) == bytes;
    if (fclose(out) != 0 || !written) return fail(argv[3], "could not be written whole");
    free(pixels);
    free(record);
    return 0;
}
