/* imagefilters: the eight image filters (Emboss, Monochrome, Negative,
 * Contrast, Pixelize, Posterize, Flip, Soften) as a C library.
 *
 * A picture is width x height pixels of four bytes each, blue, green, red
 * and a fourth byte, in rows `stride` bytes apart; `rows` says whether the
 * first row in memory is the picture's top or its bottom. A filter changes
 * the picture in place (Flip may also swap its width and height) and gives
 * the same bytes as the filter plug-ins given the same picture, selection
 * and settings.
 *
 * Every call is independent: the settings, the progress callback and the
 * number of threads are passed with it, and the library keeps no state
 * between calls. Calls on different pictures may run on different threads
 * at once (Emboss takes its turn: its two passes run one call at a time).
 *
 * Every function returns IMAGEFILTERS_OK or one of the other codes below;
 * imagefilters_message() turns a code into a sentence. A call that is
 * refused (a bad argument or picture, no memory) leaves the picture as it
 * was. A cancelled call leaves it as it was too, but for the filters that
 * work on it in place, band by band (Monochrome, Negative, Contrast,
 * Pixelize, Posterize): they stop between two bands, with the bands done
 * filtered.
 *
 * Usable from C, from C++ and through a foreign-function interface: plain
 * structs of fixed-width fields, no callbacks but the progress one.
 */
#ifndef IMAGEFILTERS_H
#define IMAGEFILTERS_H

#include <stddef.h>
#include <stdint.h>

#if defined(IMAGEFILTERS_BUILDING) && defined(__GNUC__)
#define IMAGEFILTERS_API __attribute__((visibility("default")))
#else
#define IMAGEFILTERS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define IMAGEFILTERS_VERSION_MAJOR 1

/* ---- return codes ------------------------------------------------------ */
enum {
    IMAGEFILTERS_OK = 0,
    IMAGEFILTERS_BAD_ARGUMENT = 1,  /* a null pointer, an unknown filter name */
    IMAGEFILTERS_BAD_PICTURE = 2,   /* a size, stride or row order the library does not take */
    IMAGEFILTERS_NO_MEMORY = 3,     /* the working copy or a filter's scratch memory could not be had */
    IMAGEFILTERS_CANCELLED = 4      /* the progress callback asked to stop */
};

/* A sentence for a return code ("the picture's stride is smaller than its
 * width"), never null; static text. */
IMAGEFILTERS_API const char* imagefilters_message(int status);

/* ---- pictures -------------------------------------------------------------- */
enum {
    IMAGEFILTERS_TOP_DOWN = 0,   /* the first row in memory is the top of the picture */
    IMAGEFILTERS_BOTTOM_UP = 1   /* the first row in memory is its bottom */
};

/* The byte order of a pixel. */
enum { IMAGEFILTERS_BLUE = 0, IMAGEFILTERS_GREEN = 1, IMAGEFILTERS_RED = 2, IMAGEFILTERS_FOURTH = 3 };

typedef struct imagefilters_picture {
    int32_t width;     /* 1 or more */
    int32_t height;    /* 1 or more */
    int64_t stride;    /* bytes from one row in memory to the next: width * 4 or more */
    uint8_t* pixels;   /* the first row in memory */
    int32_t rows;      /* IMAGEFILTERS_TOP_DOWN or IMAGEFILTERS_BOTTOM_UP */
} imagefilters_picture;

/* The largest picture taken: width * height pixels at most this. */
#define IMAGEFILTERS_MOST_PIXELS 1073741810

/* A selection in picture coordinates: columns from the left, rows from the
 * top, both ends included. It may reach outside the picture (only what lies
 * inside is changed) and may be empty. A null rectangle selects the whole
 * picture. */
typedef struct imagefilters_rect {
    int32_t left, top, right, bottom;
} imagefilters_rect;

/* ---- how a call runs ------------------------------------------------------- */

/* Called with the percentage done (0 to 100) as the filter goes; a non-zero
 * result asks the call to stop: it then returns IMAGEFILTERS_CANCELLED, at
 * the latest when the filter's current pass (or band) ends. With more than
 * one thread the calls come from the library's threads, one at a time. */
typedef int (*imagefilters_progress_fn)(void* user, int percent);

typedef struct imagefilters_run {
    imagefilters_progress_fn progress;   /* may be null */
    void* user;                          /* handed to `progress` */
    /* Threads for a filter whose result does not depend on the order of the
     * rows (Monochrome, Negative, Contrast, Pixelize, Posterize): 0 takes
     * every core, 1 does the rows in the plug-ins' order, bottom first. The
     * result is the same bytes for every count. Emboss, Flip and Soften
     * always take one. */
    int32_t threads;
    /* The stone texture of Emboss is drawn from the clock's second; with
     * fixed_clock non-zero it takes clock_seconds instead, so that a run can
     * be repeated. */
    int32_t fixed_clock;
    int32_t clock_seconds;
} imagefilters_run;

/* A run with no progress, one thread and the real clock. */
IMAGEFILTERS_API void imagefilters_run_defaults(imagefilters_run* run);

/* ---- the settings records -------------------------------------------------- */
/* Colours are 0x00BBGGRR: red in the low byte. Values outside the ranges of
 * the settings table are taken as the plug-ins take them from their store. */

typedef struct imagefilters_emboss_settings {
    int32_t depth;       /* relief depth in pixels */
    int32_t stone;       /* density of the stone texture drawn first; 0: none */
    int32_t angle;       /* shading direction, degrees counter-clockwise from rightwards */
    int32_t use_color;   /* non-zero: shade in `color`, else in each pixel's own colour */
    uint32_t color;
} imagefilters_emboss_settings;

typedef struct imagefilters_monochrome_settings {
    uint32_t colors[8];   /* the colours that can be preserved */
    int32_t preserve[8];  /* 1: keep pixels near colors[k] */
    int32_t range;        /* per-channel tolerance */
    int32_t ramp;         /* 1: blend by distance instead of a hard edge */
} imagefilters_monochrome_settings;

typedef struct imagefilters_negative_settings {
    int32_t colors;       /* bit k: invert only near colors[k]; 0: invert every pixel */
    uint32_t color_table[8];
    int32_t ramp;         /* non-zero: blend by distance */
    int32_t distance;     /* percent */
} imagefilters_negative_settings;

typedef struct imagefilters_contrast_settings {
    int32_t stretch;   /* gain in percent */
    int32_t shift;     /* offset in percent of 255, added after the gain */
} imagefilters_contrast_settings;

typedef struct imagefilters_pixelize_settings {
    int32_t grain;     /* edge of a block in pixels */
} imagefilters_pixelize_settings;

typedef struct imagefilters_posterize_settings {
    int32_t colors;    /* levels each byte is reduced to */
} imagefilters_posterize_settings;

typedef struct imagefilters_flip_settings {
    int32_t top_bottom;   /* non-zero: mirror top to bottom */
    int32_t left_right;   /* non-zero: mirror left to right */
    int32_t degrees;      /* then turn clockwise by 0, 90, 180 or 270 */
} imagefilters_flip_settings;

/* ---- the filters ----------------------------------------------------------- */
/* `rect` and `run` may be null (the whole picture; imagefilters_run_defaults). */

IMAGEFILTERS_API int imagefilters_emboss(imagefilters_picture* picture, const imagefilters_rect* rect,
                                         const imagefilters_emboss_settings* settings,
                                         const imagefilters_run* run);
IMAGEFILTERS_API int imagefilters_monochrome(imagefilters_picture* picture, const imagefilters_rect* rect,
                                             const imagefilters_monochrome_settings* settings,
                                             const imagefilters_run* run);
IMAGEFILTERS_API int imagefilters_negative(imagefilters_picture* picture, const imagefilters_rect* rect,
                                           const imagefilters_negative_settings* settings,
                                           const imagefilters_run* run);
IMAGEFILTERS_API int imagefilters_contrast(imagefilters_picture* picture, const imagefilters_rect* rect,
                                           const imagefilters_contrast_settings* settings,
                                           const imagefilters_run* run);
IMAGEFILTERS_API int imagefilters_pixelize(imagefilters_picture* picture, const imagefilters_rect* rect,
                                           const imagefilters_pixelize_settings* settings,
                                           const imagefilters_run* run);
IMAGEFILTERS_API int imagefilters_posterize(imagefilters_picture* picture, const imagefilters_rect* rect,
                                            const imagefilters_posterize_settings* settings,
                                            const imagefilters_run* run);
/* Flip works on the whole picture and takes no rectangle. A quarter turn
 * swaps width and height and needs a picture whose rows lie back to back
 * (stride width * 4); `picture` then describes the turned picture, its
 * stride the new width * 4. */
IMAGEFILTERS_API int imagefilters_flip(imagefilters_picture* picture, const imagefilters_flip_settings* settings,
                                       const imagefilters_run* run);
/* Soften has no settings. */
IMAGEFILTERS_API int imagefilters_soften(imagefilters_picture* picture, const imagefilters_rect* rect,
                                         const imagefilters_run* run);

/* The defaults of each record: what the plug-ins start with. */
IMAGEFILTERS_API void imagefilters_emboss_defaults(imagefilters_emboss_settings* settings);
IMAGEFILTERS_API void imagefilters_monochrome_defaults(imagefilters_monochrome_settings* settings);
IMAGEFILTERS_API void imagefilters_negative_defaults(imagefilters_negative_settings* settings);
IMAGEFILTERS_API void imagefilters_contrast_defaults(imagefilters_contrast_settings* settings);
IMAGEFILTERS_API void imagefilters_pixelize_defaults(imagefilters_pixelize_settings* settings);
IMAGEFILTERS_API void imagefilters_posterize_defaults(imagefilters_posterize_settings* settings);
IMAGEFILTERS_API void imagefilters_flip_defaults(imagefilters_flip_settings* settings);

/* ---- the settings table ------------------------------------------------------ */

enum {
    IMAGEFILTERS_NUMBER = 0,   /* int32_t from low to high, in steps of `step` */
    IMAGEFILTERS_SWITCH = 1,   /* int32_t, 0 or 1 */
    IMAGEFILTERS_COLOUR = 2,   /* uint32_t 0x00BBGGRR */
    IMAGEFILTERS_CHIPS = 3     /* int32_t, bit k for chip k (count chips) */
};

/* One setting of one filter: a field of its settings record, or with
 * count > 0 an array of count such fields. */
typedef struct imagefilters_setting {
    const char* name;          /* "distance": the command's option */
    const char* label;         /* the dialog's text for it: "Distance:" */
    int32_t kind;              /* IMAGEFILTERS_NUMBER ... */
    int32_t low, high, step;   /* the range the dialog keeps (NUMBER); 0 and 1 (SWITCH) */
    int32_t default_value;     /* of a single field */
    const uint32_t* defaults;  /* of an array: count values (SWITCH arrays 0 or 1, colours) */
    int32_t count;             /* 0: one field; otherwise the array's length or the chips' number */
    const char* low_label;     /* the dialog's words at the ends of its bar, or null */
    const char* high_label;
    const char* store_key;     /* the key in the plug-in's section of the settings store */
    size_t offset;             /* of the field (or the array) in the settings record */
    int32_t store_bits;        /* 32: the stored value counts whole; 16: only its low 16 bits */
} imagefilters_setting;

/* One filter: its name for the command ("negative"), its title, its store
 * section, its settings. */
typedef struct imagefilters_filter {
    const char* name;
    const char* title;
    const char* store_section;   /* null: no settings */
    const imagefilters_setting* settings;
    size_t setting_count;
    size_t settings_size;        /* sizeof its settings record; 0 for Soften */
} imagefilters_filter;

/* Every filter, in menu order: count gets how many. */
IMAGEFILTERS_API const imagefilters_filter* imagefilters_filters(size_t* count);

/* The filter of this name, or null. */
IMAGEFILTERS_API const imagefilters_filter* imagefilters_find_filter(const char* name);

/* Fills a settings record (filter->settings_size bytes) with the defaults. */
IMAGEFILTERS_API void imagefilters_defaults(const imagefilters_filter* filter, void* settings);

/* Runs the filter of this name with a settings record of its type (null for
 * Soften; for Flip, `rect` is not used). */
IMAGEFILTERS_API int imagefilters_apply(const char* name, imagefilters_picture* picture,
                                        const imagefilters_rect* rect, const void* settings,
                                        const imagefilters_run* run);

#ifdef __cplusplus
}
#endif

#endif
