/* The GEGL module as a GEGL program meets it: every filter of the library is
 * an operation with its title and each setting a property of the setting's
 * range and default; GEGL's progress signal reports the library's progress
 * up to the end; the result lies where the input lay, turned by Flip's
 * quarter turns. GEGL_PATH names the module's folder and GEGL's own. */
#include <stdio.h>
#include <string.h>

#include <gegl.h>
#include <gegl-plugin.h>

#include "library/imagefilters.h"

static int g_failures = 0;

#define CHECK(condition, ...)                    \
    do {                                         \
        if (!(condition)) {                      \
            fprintf(stderr, "FAIL: " __VA_ARGS__); \
            fputc('\n', stderr);                 \
            g_failures++;                        \
        }                                        \
    } while (0)

static uint32_t colour_value(const GValue* value) {
    guint8 rgb[3] = {0, 0, 0};
    gegl_color_get_pixel(g_value_get_object(value), babl_format("R'G'B' u8"), rgb);
    return (uint32_t)rgb[0] | ((uint32_t)rgb[1] << 8) | ((uint32_t)rgb[2] << 16);
}

/* One property of an operation against its row of the settings table. */
static void check_property(const char* op, const imagefilters_setting* setting, int element) {
    char name[64];
    if (element < 0) snprintf(name, sizeof name, "%s", setting->name);
    else snprintf(name, sizeof name, "%s%d", setting->name, element + 1);
    GParamSpec* pspec = gegl_operation_find_property(op, name);
    CHECK(pspec, "%s has no property %s", op, name);
    if (!pspec) return;
    int32_t expected = setting->default_value;
    if (element >= 0)
        expected = setting->kind == IMAGEFILTERS_CHIPS ? (setting->default_value >> element) & 1
                                                       : (int32_t)setting->defaults[element];
    const GValue* initial = g_param_spec_get_default_value(pspec);
    switch (setting->kind) {
    case IMAGEFILTERS_COLOUR:
        CHECK(GEGL_IS_PARAM_SPEC_COLOR(pspec), "%s.%s is not a colour", op, name);
        if (GEGL_IS_PARAM_SPEC_COLOR(pspec))
            CHECK(colour_value(initial) == (uint32_t)expected, "%s.%s starts at 0x%06X, not 0x%06X", op, name,
                  colour_value(initial), (uint32_t)expected);
        break;
    case IMAGEFILTERS_SWITCH:
    case IMAGEFILTERS_CHIPS:
        CHECK(G_IS_PARAM_SPEC_BOOLEAN(pspec), "%s.%s is not a boolean", op, name);
        if (G_IS_PARAM_SPEC_BOOLEAN(pspec))
            CHECK(g_value_get_boolean(initial) == (expected != 0), "%s.%s starts wrong", op, name);
        break;
    default:
        if (G_IS_PARAM_SPEC_ENUM(pspec)) {
            /* A stepped number: its choices are exactly its steps. */
            GEnumClass* choices = G_PARAM_SPEC_ENUM(pspec)->enum_class;
            CHECK(setting->step > 1, "%s.%s is a choice but steps by 1", op, name);
            CHECK(g_value_get_enum(initial) == expected, "%s.%s starts wrong", op, name);
            int steps = (setting->high - setting->low) / setting->step + 1;
            CHECK((int)choices->n_values == steps, "%s.%s has %u choices, not %d", op, name, choices->n_values,
                  steps);
            for (int v = setting->low; v <= setting->high; v += setting->step)
                CHECK(g_enum_get_value(choices, v), "%s.%s has no choice %d", op, name, v);
        } else {
            CHECK(G_IS_PARAM_SPEC_INT(pspec), "%s.%s is not an integer", op, name);
            if (!G_IS_PARAM_SPEC_INT(pspec)) break;
            GParamSpecInt* range = G_PARAM_SPEC_INT(pspec);
            CHECK(range->minimum == setting->low && range->maximum == setting->high,
                  "%s.%s ranges %d..%d, not %d..%d", op, name, range->minimum, range->maximum, setting->low,
                  setting->high);
            CHECK(g_value_get_int(initial) == expected, "%s.%s starts at %d, not %d", op, name,
                  g_value_get_int(initial), expected);
        }
        break;
    }
}

static void check_operations(void) {
    size_t count = 0;
    const imagefilters_filter* filters = imagefilters_filters(&count);
    for (size_t f = 0; f < count; f++) {
        char op[64];
        snprintf(op, sizeof op, "imagefilters:%s", filters[f].name);
        CHECK(gegl_has_operation(op), "GEGL has no %s", op);
        if (!gegl_has_operation(op)) continue;
        const char* title = gegl_operation_get_key(op, "title");
        CHECK(title && strcmp(title, filters[f].title) == 0, "%s is titled \"%s\", not \"%s\"", op,
              title ? title : "(none)", filters[f].title);
        CHECK(gegl_operation_get_key(op, "categories") && gegl_operation_get_key(op, "description"),
              "%s has no categories or description", op);
        /* GIMP 3's Filters menu: all eight in one submenu, each under its title. */
        char label[64];
        snprintf(label, sizeof label, "%s...", filters[f].title);
        const char* menu = gegl_operation_get_key(op, "gimp:menu-path");
        const char* shown = gegl_operation_get_key(op, "gimp:menu-label");
        CHECK(menu && strcmp(menu, "<Image>/Filters/Image Filters") == 0, "%s is in menu %s", op,
              menu ? menu : "(none)");
        CHECK(shown && strcmp(shown, label) == 0, "%s is labelled %s in the menu", op, shown ? shown : "(none)");
        for (size_t s = 0; s < filters[f].setting_count; s++) {
            const imagefilters_setting* setting = &filters[f].settings[s];
            if (setting->count == 0)
                check_property(op, setting, -1);
            else
                for (int k = 0; k < setting->count; k++) check_property(op, setting, k);
        }
    }
}

/* ---- a graph of buffer source, one operation and a buffer sink ---------- */

typedef struct {
    double last, lowest_between;
    int calls, backwards;
} ProgressSeen;

static void on_progress(GeglNode* node, gdouble progress, gpointer user) {
    ProgressSeen* seen = user;
    if (seen->calls > 0 && progress < seen->last) seen->backwards++;
    if (progress > 0.0 && progress < 1.0 && progress < seen->lowest_between) seen->lowest_between = progress;
    seen->last = progress;
    seen->calls++;
}

/* Runs `op` on a picture of width x height at (x, y); returns the result's
 * extent and what progress was seen. */
static GeglRectangle run(const char* op, const char* property, int value, GeglRectangle where, ProgressSeen* seen) {
    GeglBuffer* input = gegl_buffer_new(&where, babl_format("R'G'B'A u8"));
    guint8* pixels = g_malloc((gsize)where.width * where.height * 4);
    for (gsize i = 0; i < (gsize)where.width * where.height * 4; i++) pixels[i] = (guint8)(i * 7 + i / 13);
    gegl_buffer_set(input, &where, 0, babl_format("R'G'B'A u8"), pixels, GEGL_AUTO_ROWSTRIDE);
    g_free(pixels);

    GeglBuffer* output = NULL;
    GeglNode* graph = gegl_node_new();
    GeglNode* source = gegl_node_new_child(graph, "operation", "gegl:buffer-source", "buffer", input, NULL);
    GeglNode* filter = gegl_node_new_child(graph, "operation", op, NULL);
    if (property) gegl_node_set(filter, property, value, NULL);
    GeglNode* sink = gegl_node_new_child(graph, "operation", "gegl:buffer-sink", "buffer", &output, NULL);
    gegl_node_link_many(source, filter, sink, NULL);
    *seen = (ProgressSeen){.lowest_between = 2.0};
    g_signal_connect(filter, "progress", G_CALLBACK(on_progress), seen);
    GeglRectangle planned = gegl_node_get_bounding_box(filter);
    gegl_node_process(sink);
    GeglRectangle made = output ? *gegl_buffer_get_extent(output) : (GeglRectangle){0, 0, 0, 0};
    CHECK(gegl_rectangle_equal(&planned, &made), "%s: planned %dx%d at %d,%d, made %dx%d at %d,%d", op,
          planned.width, planned.height, planned.x, planned.y, made.width, made.height, made.x, made.y);
    if (output) g_object_unref(output);
    g_object_unref(graph);
    g_object_unref(input);
    return made;
}

static int note_step(void* user, int percent) {
    if (percent > 0 && percent < 100) *(int*)user = 1;
    return 0;
}

/* Whether the library itself reports steps between 0 and 100 % for this
 * filter on a picture of this size (Flip reports none). */
static int library_reports_steps(const char* name, GeglRectangle where) {
    const imagefilters_filter* filter = imagefilters_find_filter(name);
    void* settings = g_malloc0(filter->settings_size ? filter->settings_size : 1);
    imagefilters_defaults(filter, settings);
    guint8* pixels = g_malloc0((gsize)where.width * where.height * 4);
    imagefilters_picture picture = {where.width, where.height, (int64_t)where.width * 4, pixels,
                                    IMAGEFILTERS_TOP_DOWN};
    int steps = 0;
    imagefilters_run run;
    imagefilters_run_defaults(&run);
    run.progress = note_step;
    run.user = &steps;
    imagefilters_apply(name, &picture, NULL, filter->settings_size ? settings : NULL, &run);
    g_free(pixels);
    g_free(settings);
    return steps;
}

static void check_progress_and_extents(void) {
    const GeglRectangle where = {5, 7, 301, 203};
    ProgressSeen seen;
    /* Every filter ends at 100 %, never going back, with the library's steps
     * on the way, whichever of its threads made them. */
    const char* ops[] = {"imagefilters:emboss", "imagefilters:monochrome", "imagefilters:negative",
                         "imagefilters:contrast", "imagefilters:pixelize", "imagefilters:posterize",
                         "imagefilters:flip", "imagefilters:soften"};
    for (size_t i = 0; i < G_N_ELEMENTS(ops); i++) {
        GeglRectangle made = run(ops[i], NULL, 0, where, &seen);
        CHECK(gegl_rectangle_equal(&made, &where), "%s moved or resized the picture", ops[i]);
        CHECK(seen.calls >= 2 && seen.last == 1.0, "%s: progress ended at %g after %d reports", ops[i], seen.last,
              seen.calls);
        CHECK(seen.backwards == 0, "%s: progress went back %d times", ops[i], seen.backwards);
        if (library_reports_steps(ops[i] + strlen("imagefilters:"), where))
            CHECK(seen.lowest_between < 1.0, "%s: no progress between start and end", ops[i]);
    }

    /* Flip's quarter turns swap the sides at the same origin; a half turn
     * keeps them. */
    const struct {
        int degrees;
        GeglRectangle expected;
    } turns[] = {{90, {5, 7, 203, 301}}, {180, {5, 7, 301, 203}}, {270, {5, 7, 203, 301}}, {0, {5, 7, 301, 203}}};
    for (size_t i = 0; i < G_N_ELEMENTS(turns); i++) {
        GeglRectangle made = run("imagefilters:flip", "rotate", turns[i].degrees, where, &seen);
        CHECK(gegl_rectangle_equal(&made, &turns[i].expected), "Flip by %d gives %dx%d at %d,%d",
              turns[i].degrees, made.width, made.height, made.x, made.y);
    }

    /* A picture beyond the library's size goes through unchanged, so even a
     * quarter turn plans the input's own extent (planned only: the buffer
     * holds no pixels and is never rendered). */
    const GeglRectangle huge = {3, 4, 40000, 30000};
    GeglBuffer* input = gegl_buffer_new(&huge, babl_format("R'G'B'A u8"));
    GeglNode* graph = gegl_node_new();
    GeglNode* source = gegl_node_new_child(graph, "operation", "gegl:buffer-source", "buffer", input, NULL);
    GeglNode* flip = gegl_node_new_child(graph, "operation", "imagefilters:flip", "rotate", 90, NULL);
    gegl_node_link(source, flip);
    GeglRectangle planned = gegl_node_get_bounding_box(flip);
    CHECK(gegl_rectangle_equal(&planned, &huge), "Flip by 90 of a picture beyond the library plans %dx%d at %d,%d",
          planned.width, planned.height, planned.x, planned.y);
    g_object_unref(graph);
    g_object_unref(input);
}

int main(int argc, char** argv) {
    gegl_init(&argc, &argv);
    check_operations();
    check_progress_and_extents();
    gegl_exit();
    if (g_failures) fprintf(stderr, "%d checks failed\n", g_failures);
    else printf("every operation, property, progress and extent as expected\n");
    return g_failures ? 1 : 0;
}
