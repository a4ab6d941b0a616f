/* The eight filters of libimagefilters as GEGL operations, one module:
 * imagefilters:emboss, :monochrome, :negative, :contrast, :pixelize,
 * :posterize, :flip and :soften.
 *
 * Every operation is the same class set-up driven by the library's own
 * tables: each filter's settings become its properties (numbers as ranged
 * integers, switches and chips as booleans, colours as GeglColors, a number
 * stepped by more than one as a choice of its steps), with the library's
 * names, labels, ranges and defaults; the property values live in the
 * filter's own settings record, which the library is handed as it is.
 *
 * The filters need the whole picture (Soften's pass, Emboss's neighbours,
 * Pixelize's blocks, Flip's turns), so each operation asks for all of its
 * input and works it in one go, in 8-bit sRGB with straight alpha in the
 * library's blue, green, red, alpha byte order. */
#include <stdio.h>
#include <string.h>

#include <gegl.h>
#include <gegl-plugin.h>

#include "library/imagefilters.h"

/* What GEGL shows of an operation beside the library's title: where its
 * operations are listed, and a sentence on what it does. */
typedef struct {
    const char* name;         /* the library's filter name */
    const char* categories;   /* as GEGL's own operations have them */
    const char* description;
    gboolean seeded;          /* draws a random texture: takes a seed */
    gboolean positioned;      /* a pixel's result depends on where it lies, not only on its neighbours */
} OperationText;

static const OperationText kOperationTexts[] = {
    {"emboss", "light",
     "Shades the picture as a relief lit from a chosen angle, in its own colours or in one colour, "
     "optionally over a texture of random grey stones",
     TRUE, TRUE},
    {"monochrome", "color",
     "Turns the picture grey except for the pixels near up to eight preserved colours, with a hard or a "
     "blended edge",
     FALSE, FALSE},
    {"negative", "color",
     "Inverts the colours of the picture, or only of the pixels near up to eight chosen colours, "
     "optionally blended by distance",
     FALSE, FALSE},
    {"contrast", "color", "Multiplies red, green and blue by a gain and adds a common offset", FALSE,
     FALSE},
    {"pixelize", "blur:scramble",
     "Paints the picture as square blocks, each in the average of its own pixels, anchored at the "
     "bottom-left corner",
     FALSE, TRUE},
    {"posterize", "color", "Reduces every byte of each pixel, alpha too, to a number of levels", FALSE,
     FALSE},
    /* Not "transform": GIMP's GEGL Operation tool leaves those out, and
     * moving pixels about is what GEGL's "distort" operations do. */
    {"flip", "distort", "Mirrors the picture top to bottom and left to right, then turns it clockwise",
     FALSE, TRUE},
    {"soften", "blur", "Smooths the inside of the picture with a fixed 3x3 average", FALSE, FALSE},
};

/* One property: element `element` of the setting `setting` (-1 for a
 * setting that is one field). */
typedef struct {
    const imagefilters_setting* setting;
    int element;
} PropertySlot;

/* The property id of the random seed; the settings' properties follow it. */
enum { PROP_SEED = 1, PROP_FIRST_SETTING };

typedef struct {
    GeglOperationFilterClass parent_class;
    const imagefilters_filter* filter;
    const OperationText* text;
    PropertySlot* slots;   /* by property id minus PROP_FIRST_SETTING */
    guint slot_count;
} ImagefiltersOpClass;

typedef struct {
    GeglOperationFilter parent_instance;
    void* settings;   /* the filter's settings record, filter->settings_size bytes */
    guint seed;
} ImagefiltersOp;

#define IMAGEFILTERS_OP_CLASS_OF(instance) ((ImagefiltersOpClass*)G_OBJECT_GET_CLASS(instance))

static GeglOperationFilterClass* parent_class_of(gpointer instance) {
    return g_type_class_peek_parent(G_OBJECT_GET_CLASS(instance));
}

/* The library's pixels: straight-alpha sRGB bytes in blue, green, red,
 * alpha order. */
static const Babl* library_format(void) {
    return babl_format_new(babl_model("R'G'B'A"), babl_type("u8"), babl_component("B'"), babl_component("G'"),
                           babl_component("R'"), babl_component("A"), NULL);
}

/* ---- the settings record ------------------------------------------------- */

/* A chip's switch is bit `element` of one mask; any other element is a
 * field of its own, four bytes after the one before. */
static void* field_of(ImagefiltersOp* self, const PropertySlot* slot) {
    size_t offset = slot->setting->offset;
    if (slot->element > 0 && slot->setting->kind != IMAGEFILTERS_CHIPS) offset += (size_t)slot->element * 4;
    return (char*)self->settings + offset;
}

static int32_t read_int(ImagefiltersOp* self, const PropertySlot* slot) {
    int32_t value;
    memcpy(&value, field_of(self, slot), sizeof value);
    if (slot->setting->kind == IMAGEFILTERS_CHIPS) return (int32_t)(((uint32_t)value >> slot->element) & 1);
    return value;
}

static void write_int(ImagefiltersOp* self, const PropertySlot* slot, int32_t value) {
    void* field = field_of(self, slot);
    if (slot->setting->kind == IMAGEFILTERS_CHIPS) {
        uint32_t mask, bit = 1u << slot->element;
        memcpy(&mask, field, sizeof mask);
        mask = value ? (mask | bit) : (mask & ~bit);
        memcpy(field, &mask, sizeof mask);
        return;
    }
    memcpy(field, &value, sizeof value);
}

/* Colours: 0x00BBGGRR in the record, sRGB bytes in a GeglColor. */
static GeglColor* colour_from_value(uint32_t value) {
    GeglColor* colour = gegl_color_new(NULL);
    guint8 rgb[3] = {value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF};
    gegl_color_set_pixel(colour, babl_format("R'G'B' u8"), rgb);
    return colour;
}

static uint32_t value_from_colour(GeglColor* colour) {
    guint8 rgb[3] = {0, 0, 0};
    if (colour) gegl_color_get_pixel(colour, babl_format("R'G'B' u8"), rgb);
    return (uint32_t)rgb[0] | ((uint32_t)rgb[1] << 8) | ((uint32_t)rgb[2] << 16);
}

/* The setting behind a property id; null (with GObject's warning) for an
 * id this class has not. */
static const PropertySlot* slot_of(GObject* object, guint id, GParamSpec* pspec) {
    ImagefiltersOpClass* klass = IMAGEFILTERS_OP_CLASS_OF(object);
    if (id >= PROP_FIRST_SETTING && id - PROP_FIRST_SETTING < klass->slot_count)
        return &klass->slots[id - PROP_FIRST_SETTING];
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return NULL;
}

static void set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    ImagefiltersOp* self = (ImagefiltersOp*)object;
    if (id == PROP_SEED) {
        self->seed = g_value_get_uint(value);
        return;
    }
    const PropertySlot* slot = slot_of(object, id, pspec);
    if (!slot) return;
    switch (slot->setting->kind) {
    case IMAGEFILTERS_COLOUR: {
        uint32_t colour = value_from_colour(g_value_get_object(value));
        memcpy(field_of(self, slot), &colour, sizeof colour);
        break;
    }
    case IMAGEFILTERS_SWITCH:
    case IMAGEFILTERS_CHIPS: write_int(self, slot, g_value_get_boolean(value) ? 1 : 0); break;
    default:
        write_int(self, slot, G_VALUE_HOLDS_ENUM(value) ? g_value_get_enum(value) : g_value_get_int(value));
        break;
    }
}

static void get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    ImagefiltersOp* self = (ImagefiltersOp*)object;
    if (id == PROP_SEED) {
        g_value_set_uint(value, self->seed);
        return;
    }
    const PropertySlot* slot = slot_of(object, id, pspec);
    if (!slot) return;
    switch (slot->setting->kind) {
    case IMAGEFILTERS_COLOUR: {
        uint32_t colour;
        memcpy(&colour, field_of(self, slot), sizeof colour);
        g_value_take_object(value, colour_from_value(colour));
        break;
    }
    case IMAGEFILTERS_SWITCH:
    case IMAGEFILTERS_CHIPS: g_value_set_boolean(value, read_int(self, slot) != 0); break;
    default:
        if (G_VALUE_HOLDS_ENUM(value)) g_value_set_enum(value, read_int(self, slot));
        else g_value_set_int(value, read_int(self, slot));
        break;
    }
}

/* ---- the properties, from the settings table ------------------------------- */

/* The dialog's label without its trailing colon and spaces, with the
 * element's number for an array ("Preserve Color: " -> "Preserve Color 3"). */
static gchar* label_of(const imagefilters_setting* setting, int element) {
    gchar* label = g_strdup(setting->label ? setting->label : setting->name);
    g_strchomp(label);
    size_t length = strlen(label);
    while (length > 0 && label[length - 1] == ':') label[--length] = '\0';
    g_strchomp(label);
    if (element < 0) return label;
    gchar* numbered = g_strdup_printf("%s %d", label, element + 1);
    g_free(label);
    return numbered;
}

/* A colour of an array is labelled by its own name ("Color 3"), so that a
 * chip's switch and its colour, which share the dialog's label, differ. */
static gchar* colour_label_of(const imagefilters_setting* setting, int element) {
    if (element < 0) return label_of(setting, element);
    gchar* name = g_strdup(setting->name);
    name[0] = g_ascii_toupper(name[0]);
    gchar* label = g_strdup_printf("%s %d", name, element + 1);
    g_free(name);
    return label;
}

static int32_t default_of(const imagefilters_setting* setting, int element) {
    if (element < 0) return setting->default_value;
    if (setting->kind == IMAGEFILTERS_CHIPS) return (setting->default_value >> element) & 1;
    return setting->defaults ? (int32_t)setting->defaults[element] : setting->default_value;
}

/* A number stepped by more than one (Flip's turn) is a choice of its steps,
 * registered once per setting with the module. */
static GType choice_type_of(GTypeModule* module, const imagefilters_filter* filter,
                            const imagefilters_setting* setting) {
    gchar* type_name = g_strdup_printf("ImagefiltersChoice_%s_%s", filter->name, setting->name);
    for (gchar* c = type_name; *c; c++)
        if (!g_ascii_isalnum(*c) && *c != '_') *c = '_';
    GType type = g_type_from_name(type_name);
    if (type == 0) {
        int count = (setting->high - setting->low) / setting->step + 1;
        GEnumValue* values = g_new0(GEnumValue, count + 1);   /* kept for the type's life */
        for (int k = 0; k < count; k++) {
            int v = setting->low + k * setting->step;
            values[k].value = v;
            values[k].value_nick = g_strdup_printf("%d", v);
            values[k].value_name = g_strdup_printf("%d", v);
        }
        type = g_type_module_register_enum(module, type_name, values);
    }
    g_free(type_name);
    return type;
}

static GParamSpec* property_of(GTypeModule* module, const imagefilters_filter* filter, const PropertySlot* slot) {
    const GParamFlags flags = (GParamFlags)(G_PARAM_READWRITE | G_PARAM_CONSTRUCT | GEGL_PARAM_PAD_INPUT);
    const imagefilters_setting* setting = slot->setting;
    gchar* name = slot->element < 0 ? g_strdup(setting->name)
                                    : g_strdup_printf("%s%d", setting->name, slot->element + 1);
    gchar* label = setting->kind == IMAGEFILTERS_COLOUR ? colour_label_of(setting, slot->element)
                                                        : label_of(setting, slot->element);
    int32_t initial = default_of(setting, slot->element);
    /* A slider's ends as the dialog words them. */
    gchar* blurb = NULL;
    if (setting->low_label && setting->high_label && setting->kind == IMAGEFILTERS_NUMBER && setting->step == 1)
        blurb = g_strdup_printf("%s (%d) to %s (%d)", setting->low_label, setting->low, setting->high_label,
                                setting->high);
    GParamSpec* pspec;
    switch (setting->kind) {
    case IMAGEFILTERS_COLOUR: {
        GeglColor* colour = colour_from_value((uint32_t)initial);
        pspec = gegl_param_spec_color(name, label, blurb, colour, flags);
        g_object_unref(colour);
        break;
    }
    case IMAGEFILTERS_SWITCH:
    case IMAGEFILTERS_CHIPS: pspec = g_param_spec_boolean(name, label, blurb, initial != 0, flags); break;
    default:
        if (setting->step > 1) {
            pspec = gegl_param_spec_enum(name, label, blurb, choice_type_of(module, filter, setting), initial,
                                         flags);
        } else {
            pspec = gegl_param_spec_int(name, label, blurb, setting->low, setting->high, initial, setting->low,
                                        setting->high, 1.0, flags);
            int range = setting->high - setting->low;
            gegl_param_spec_int_set_steps(GEGL_PARAM_SPEC_INT(pspec), 1, range <= 50 ? 5 : 10);
        }
        break;
    }
    g_free(blurb);   /* each property keeps copies of its strings */
    g_free(name);
    g_free(label);
    return pspec;
}

/* The properties in the order a dialog shows them: the table's order, but
 * the arrays of a filter (a chip's switch and its colour) walked together,
 * element by element, where the first of them stands. */
static void install_properties(GObjectClass* object_class, ImagefiltersOpClass* klass, GTypeModule* module) {
    const imagefilters_filter* filter = klass->filter;
    guint total = 0;
    for (size_t s = 0; s < filter->setting_count; s++)
        total += filter->settings[s].count > 0 ? (guint)filter->settings[s].count : 1;
    klass->slots = g_new0(PropertySlot, total);   /* kept for the class's life */

    int array_count = 0;
    gboolean arrays_done = FALSE;
    for (size_t s = 0; s < filter->setting_count; s++) {
        const imagefilters_setting* setting = &filter->settings[s];
        if (setting->count <= 0) {
            klass->slots[klass->slot_count++] = (PropertySlot){setting, -1};
            continue;
        }
        if (arrays_done) continue;
        arrays_done = TRUE;
        array_count = setting->count;
        for (int k = 0; k < array_count; k++)
            for (size_t a = s; a < filter->setting_count; a++)
                if (filter->settings[a].count > 0 && k < filter->settings[a].count)
                    klass->slots[klass->slot_count++] = (PropertySlot){&filter->settings[a], k};
    }
    /* Arrays longer than the first one keep their remaining elements too. */
    for (size_t s = 0; s < filter->setting_count; s++)
        for (int k = array_count; k < filter->settings[s].count; k++)
            klass->slots[klass->slot_count++] = (PropertySlot){&filter->settings[s], k};

    for (guint p = 0; p < klass->slot_count; p++)
        g_object_class_install_property(object_class, PROP_FIRST_SETTING + p,
                                        property_of(module, filter, &klass->slots[p]));
    if (klass->text->seeded)
        g_object_class_install_property(
            object_class, PROP_SEED,
            gegl_param_spec_seed("seed", "Random seed", "Where the stone texture's random numbers start",
                                 (GParamFlags)(G_PARAM_READWRITE | G_PARAM_CONSTRUCT | GEGL_PARAM_PAD_INPUT)));
}

/* ---- the operation ------------------------------------------------------- */

static void prepare(GeglOperation* operation) {
    gegl_operation_set_format(operation, "input", library_format());
    gegl_operation_set_format(operation, "output", library_format());
}

static gboolean turns_a_quarter(GeglOperation* operation) {
    ImagefiltersOpClass* klass = IMAGEFILTERS_OP_CLASS_OF(operation);
    if (strcmp(klass->filter->name, "flip") != 0) return FALSE;
    imagefilters_flip_settings flip;
    memcpy(&flip, ((ImagefiltersOp*)operation)->settings, sizeof flip);
    return flip.degrees == 90 || flip.degrees == 270;
}

/* Whether the library takes a picture of this extent at all; one it refuses
 * goes through unchanged. */
static gboolean library_takes(const GeglRectangle* in) {
    return (gint64)in->width * in->height <= IMAGEFILTERS_MOST_PIXELS;
}

/* The result covers the input's extent, turned for a quarter turn of Flip
 * that the library will make (a picture it refuses keeps its own extent, as
 * it goes through unchanged). */
static GeglRectangle get_bounding_box(GeglOperation* operation) {
    GeglRectangle result = {0, 0, 0, 0};
    const GeglRectangle* in = gegl_operation_source_get_bounding_box(operation, "input");
    if (!in) return result;
    result = *in;
    if (!gegl_rectangle_is_infinite_plane(in) && library_takes(in) && turns_a_quarter(operation)) {
        result.width = in->height;
        result.height = in->width;
    }
    return result;
}

/* Every part of the result needs all of the input. */
static GeglRectangle get_required_for_output(GeglOperation* operation, const gchar* pad, const GeglRectangle* roi) {
    const GeglRectangle* in = gegl_operation_source_get_bounding_box(operation, "input");
    if (!in || gegl_rectangle_is_infinite_plane(in)) return *roi;
    return *in;
}

/* A change anywhere in the input can change all of the result. */
static GeglRectangle get_invalidated_by_change(GeglOperation* operation, const gchar* pad,
                                               const GeglRectangle* roi) {
    return get_bounding_box(operation);
}

/* The result is made whole in one go. */
static GeglRectangle get_cached_region(GeglOperation* operation, const GeglRectangle* roi) {
    const GeglRectangle* in = gegl_operation_source_get_bounding_box(operation, "input");
    if (!in || gegl_rectangle_is_infinite_plane(in)) return *roi;
    return get_bounding_box(operation);
}

/* One call of the library on a thread of its own, while the thread that
 * runs the operation shows its progress: GEGL's listeners (an editor's
 * progress bar) hear from the operation's own thread only, every step the
 * library told, in order, whichever of the library's threads made it. */
typedef struct {
    const char* filter;
    imagefilters_picture* picture;
    const void* settings;
    imagefilters_run run;
    GAsyncQueue* steps;   /* percent + 1, then kCallDone */
    int status;
} LibraryCall;

enum { kCallDone = 1000 };

static int note_progress(void* user, int percent) {
    LibraryCall* call = user;
    g_async_queue_push(call->steps, GINT_TO_POINTER(CLAMP(percent, 0, 100) + 1));
    return 0;
}

static gpointer run_library(gpointer data) {
    LibraryCall* call = data;
    call->status = imagefilters_apply(call->filter, call->picture, NULL, call->settings, &call->run);
    g_async_queue_push(call->steps, GINT_TO_POINTER(kCallDone));
    return NULL;
}

static int apply_with_progress(GeglOperation* operation, LibraryCall* call) {
    call->steps = g_async_queue_new();
    call->run.progress = note_progress;
    call->run.user = call;
    gegl_operation_progress(operation, 0.0, "");
    GThread* worker = g_thread_try_new("imagefilters", run_library, call, NULL);
    if (!worker) {
        call->run.progress = NULL;   /* no thread to be had: the call runs here, unseen */
        run_library(call);
    } else {
        for (int step; (step = GPOINTER_TO_INT(g_async_queue_pop(call->steps))) != kCallDone;)
            gegl_operation_progress(operation, (step - 1) / 100.0, "");
        g_thread_join(worker);
    }
    gegl_operation_progress(operation, 1.0, "");
    g_async_queue_unref(call->steps);
    return call->status;
}

static gboolean process(GeglOperation* operation, GeglBuffer* input, GeglBuffer* output, const GeglRectangle* roi,
                        gint level) {
    ImagefiltersOp* self = (ImagefiltersOp*)operation;
    ImagefiltersOpClass* klass = IMAGEFILTERS_OP_CLASS_OF(operation);
    const Babl* format = library_format();
    const GeglRectangle* in = gegl_operation_source_get_bounding_box(operation, "input");
    if (!in || in->width <= 0 || in->height <= 0) return TRUE;

    const char* refusal = NULL;
    guint8* pixels = NULL;
    if (!library_takes(in))
        refusal = imagefilters_message(IMAGEFILTERS_BAD_PICTURE);
    else if (!(pixels = g_try_malloc((gsize)in->width * in->height * 4)))
        refusal = imagefilters_message(IMAGEFILTERS_NO_MEMORY);

    if (!refusal) {
        gegl_buffer_get(input, in, 1.0, format, pixels, in->width * 4, GEGL_ABYSS_NONE);
        imagefilters_picture picture = {.width = in->width,
                                        .height = in->height,
                                        .stride = (int64_t)in->width * 4,
                                        .pixels = pixels,
                                        .rows = IMAGEFILTERS_TOP_DOWN};
        LibraryCall call = {.filter = klass->filter->name, .picture = &picture, .settings = self->settings};
        imagefilters_run_defaults(&call.run);
        gint threads = 1;
        g_object_get(gegl_config(), "threads", &threads, NULL);
        call.run.threads = threads > 0 ? threads : 1;
        /* A GEGL operation gives the same result every time it is rendered
         * (a preview and the final result, tiles made again): the stone
         * texture comes from the seed, never from the clock. */
        call.run.fixed_clock = 1;
        call.run.clock_seconds = (int32_t)self->seed;
        int status = apply_with_progress(operation, &call);
        if (status == IMAGEFILTERS_OK) {
            GeglRectangle out = {in->x, in->y, picture.width, picture.height};
            gegl_buffer_set(output, &out, 0, format, pixels, (gint)picture.stride);
            g_free(pixels);
            return TRUE;
        }
        refusal = imagefilters_message(status);
    }
    g_free(pixels);
    /* Nothing is lost: the picture goes through unchanged, with the reason.
     * A quarter turn's result has the turned extent, which the unturned
     * picture does not fit: rather than a cut-off picture, it is left empty
     * and said to be so. */
    if (turns_a_quarter(operation)) {
        g_warning("imagefilters:%s: %s; the picture is not turned and the result is empty", klass->filter->name,
                  refusal);
        return FALSE;
    }
    g_warning("imagefilters:%s: %s; the picture is left unchanged", klass->filter->name, refusal);
    gegl_buffer_copy(input, in, GEGL_ABYSS_NONE, output, in);
    return FALSE;
}

/* Unless asked for the picture itself (the pass-through GEGL makes of a
 * node whose input has nothing), the filter runs. */
static gboolean operation_process(GeglOperation* operation, GeglOperationContext* context, const gchar* output_pad,
                                  const GeglRectangle* roi, gint level) {
    GeglOperationClass* parent = GEGL_OPERATION_CLASS(parent_class_of(operation));
    const GeglRectangle* in = gegl_operation_source_get_bounding_box(operation, "input");
    if (in && gegl_rectangle_is_infinite_plane(in)) {
        gpointer input = gegl_operation_context_get_object(context, "input");
        gegl_operation_context_take_object(context, "output", g_object_ref(G_OBJECT(input)));
        return TRUE;
    }
    return parent->process(operation, context, output_pad, roi, level);
}

static void finalize(GObject* object) {
    ImagefiltersOp* self = (ImagefiltersOp*)object;
    g_free(self->settings);
    G_OBJECT_CLASS(parent_class_of(object))->finalize(object);
}

static GTypeModule* g_module;   /* the module the types are registered with */

static void class_init(gpointer class_pointer, gpointer class_data) {
    ImagefiltersOpClass* klass = class_pointer;
    const OperationText* text = class_data;
    klass->text = text;
    klass->filter = imagefilters_find_filter(text->name);

    GObjectClass* object_class = G_OBJECT_CLASS(class_pointer);
    GeglOperationClass* operation_class = GEGL_OPERATION_CLASS(class_pointer);
    GeglOperationFilterClass* filter_class = GEGL_OPERATION_FILTER_CLASS(class_pointer);
    object_class->set_property = set_property;
    object_class->get_property = get_property;
    object_class->finalize = finalize;
    install_properties(object_class, klass, g_module);

    operation_class->prepare = prepare;
    operation_class->get_bounding_box = get_bounding_box;
    operation_class->get_required_for_output = get_required_for_output;
    operation_class->get_invalidated_by_change = get_invalidated_by_change;
    operation_class->get_cached_region = get_cached_region;
    operation_class->process = operation_process;
    operation_class->threaded = FALSE;   /* one call makes the whole result */
    filter_class->process = process;

    gchar* name = g_strdup_printf("imagefilters:%s", text->name);
    gegl_operation_class_set_keys(operation_class, "name", name, "title", klass->filter->title, "categories",
                                  text->categories, "description", text->description, NULL);
    if (text->positioned) gegl_operation_class_set_key(operation_class, "position-dependent", "true");
    /* GIMP 3 puts an operation with these keys in its menus: the eight
     * together, each under its plug-in's menu label. */
    gchar* label = g_strdup_printf("%s...", klass->filter->title);
    gegl_operation_class_set_key(operation_class, "gimp:menu-path", "<Image>/Filters/Image Filters");
    gegl_operation_class_set_key(operation_class, "gimp:menu-label", label);
    g_free(label);
    g_free(name);
}

static void instance_init(GTypeInstance* instance, gpointer class_pointer) {
    ImagefiltersOp* self = (ImagefiltersOp*)instance;
    const imagefilters_filter* filter = ((ImagefiltersOpClass*)class_pointer)->filter;
    self->settings = g_malloc0(filter->settings_size > 0 ? filter->settings_size : 1);
    if (filter->settings_size > 0) imagefilters_defaults(filter, self->settings);
}

static void class_finalize(gpointer class_pointer, gpointer class_data) {}

static const GeglModuleInfo kModuleInfo = {GEGL_MODULE_ABI_VERSION};

G_MODULE_EXPORT const GeglModuleInfo* gegl_module_query(GTypeModule* module);
G_MODULE_EXPORT gboolean gegl_module_register(GTypeModule* module);

G_MODULE_EXPORT const GeglModuleInfo* gegl_module_query(GTypeModule* module) {
    return &kModuleInfo;
}

G_MODULE_EXPORT gboolean gegl_module_register(GTypeModule* module) {
    g_module = module;
    for (size_t i = 0; i < G_N_ELEMENTS(kOperationTexts); i++) {
        const OperationText* text = &kOperationTexts[i];
        if (!imagefilters_find_filter(text->name)) {
            g_warning("imagefilters: the library has no filter \"%s\"", text->name);
            continue;
        }
        char type_name[64];
        snprintf(type_name, sizeof type_name, "ImagefiltersOp%c%s", g_ascii_toupper(text->name[0]),
                 text->name + 1);
        const GTypeInfo info = {
            .class_size = sizeof(ImagefiltersOpClass),
            .class_init = class_init,
            .class_finalize = class_finalize,
            .class_data = text,
            .instance_size = sizeof(ImagefiltersOp),
            .instance_init = instance_init,
        };
        gegl_module_register_type(module, GEGL_TYPE_OPERATION_FILTER, type_name, &info, 0);
    }
    return TRUE;
}
