/* halve13b: reads the E-13B code line of cheque images.
 *
 * A host opens a session, hands it a packed device-independent bitmap in a movable memory block
 * (built with the Global* functions below, or loaded with E13B_LoadImage), reads, then fetches
 * one result line: its characters, one confidence (0 to 100) and one rectangle per character.
 * No function lets an exception or a signal of the library reach the host.
 */
#ifndef HALVE13B_H
#define HALVE13B_H

#include <stddef.h>
#include <stdint.h>

#if defined(HALVE13B_BUILDING)
#define E13B_API __attribute__((visibility("default")))
#else
#define E13B_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An open session; opaque. A handle that is null, unknown or already closed is refused with
 * E13B_ERROR_FAILED (E13B_ERROR_READ from E13B_Read). */
typedef struct E13BSession* E13B_SESSION;

/* A movable memory block holding a packed bitmap: a header of at least 40 bytes, the full
 * palette of 2, 16 or 256 entries for 1, 4 and 8 bits per pixel, rows bottom-up, each padded
 * to a multiple of 4 bytes. */
typedef intptr_t E13B_IMAGE;

/* Inclusive pixel coordinates of the image that was read. */
typedef struct {
  int32_t Left;
  int32_t Top;
  int32_t Right;
  int32_t Bottom;
} E13B_RECT;

/* Status codes. */
#define E13B_OK 0
#define E13B_ERROR_INIT (-1)          /* the session could not be created */
#define E13B_ERROR_PROTOTYPES (-2)    /* the embedded prototypes could not be read */
#define E13B_ERROR_FAILED (-3)        /* bad session or pointer, or the call failed */
#define E13B_ERROR_READ (-4)          /* the image was rejected or the recogniser failed */
#define E13B_ERROR_LINE (-5)          /* a result line other than 0 was asked for */
#define E13B_ERROR_PARAMETER (-6)     /* unknown parameter code */
#define E13B_ERROR_LOAD (-7)          /* E13B_LoadImage: the file could not be loaded */

/* Parameter codes of E13B_SetParameter. */
#define E13B_PARAM_RECOGNIZE_SPACES 1   /* matrix engine: insert spaces (low byte not 0) */
#define E13B_PARAM_ENGINE 2             /* 0 template engine (default), else matrix engine */
#define E13B_PARAM_EXPECTED_CHARS 3     /* active engine: expected character count */
#define E13B_PARAM_SYMBOL_TRANSIT 4     /* active engine: output character of Transit */
#define E13B_PARAM_SYMBOL_AMOUNT 5      /* active engine: output character of Amount */
#define E13B_PARAM_SYMBOL_ONUS 6        /* active engine: output character of On-Us */
#define E13B_PARAM_SYMBOL_DASH 7        /* active engine: output character of Dash */
#define E13B_PARAM_MAX_RESOLUTION 8     /* template engine: working resolution in dpi; 0 or
                                           less is refused with E13B_ERROR_FAILED */
#define E13B_PARAM_COLOUR_CHANNELS 9    /* template engine: analyse colour channels (not 0) */
#define E13B_PARAM_PATTERN 10           /* template engine: code-line pattern (const char*, or 0
                                           for none) */

/* Threads: the library starts none and takes no lock for a session. A session takes one call
 * at a time: a host that shares one between threads makes its calls one after another (also
 * E13B_Done, which must not run while another call uses the session). Separate sessions share
 * nothing that a read changes, so separate threads may each read with a session of their own at
 * the same time. An image block is handed to one read at a time: the read may rewrite its
 * header.
 *
 * Opens a session into *Session: 0, or E13B_ERROR_INIT / E13B_ERROR_PROTOTYPES. */
E13B_API int E13B_Init(const char* Reserved1, const char* Reserved2, E13B_SESSION* Session);
E13B_API int E13B_InitEx(const char* Reserved1, const char* Reserved2, E13B_SESSION* Session,
                         int32_t Reserved3);
E13B_API int E13B_Done(E13B_SESSION Session);
/* Reads one image; the block stays the host's (a header longer than 40 bytes is rewritten in
 * place to 40 bytes and the block shrinks where it is, so a pointer from the host's own lock
 * stays good). A value that is not a live block gives E13B_ERROR_READ. */
E13B_API int E13B_Read(E13B_SESSION Session, E13B_IMAGE Image, int32_t Reserved);
E13B_API int E13B_ResultLinesCount(E13B_SESSION Session, int32_t* Count);
E13B_API int E13B_ResultLineLength(E13B_SESSION Session, int32_t Line, int32_t* Length);
/* The result getters write into buffers the host sizes from E13B_ResultLineLength; a null
 * buffer is refused with E13B_ERROR_FAILED, also for an empty line.
 * Chars receives Length bytes and a NUL: one byte per character, "?" for an output symbol
 * that 8-bit text cannot carry. */
E13B_API int E13B_ResultLineChars(E13B_SESSION Session, int32_t Line, char* Chars);
/* Confidences receives Length floats. */
E13B_API int E13B_ResultLineConfidences(E13B_SESSION Session, int32_t Line, float* Confidences);
/* Rects receives Length rectangles. */
E13B_API int E13B_ResultLineRects(E13B_SESSION Session, int32_t Line, E13B_RECT* Rects);
E13B_API int E13B_SetParameter(E13B_SESSION Session, int32_t Code, intptr_t Value);
/* A BMP file as a new image handle, or E13B_ERROR_LOAD, at once also for anything that is not a
 * regular file (a pipe, a device, a folder). The session is not used. */
E13B_API E13B_IMAGE E13B_LoadImage(E13B_SESSION Session, const char* FileName);
/* A device-dependent bitmap (and palette) of the library's device-context model as a new image
 * handle, or 0 (no image) for a nil or unusable bitmap handle. The session is not used. */
E13B_API E13B_IMAGE E13B_ImportImage(E13B_SESSION Session, intptr_t Bitmap, intptr_t Palette);
/* Releases an image handle; anything that is not a live handle is ignored. */
E13B_API void E13B_FreeImage(E13B_SESSION Session, E13B_IMAGE Image);

/* Movable memory blocks, for hosts that build a bitmap themselves. Handles are never 0;
 * unknown handles fail cleanly (0, NULL, or GlobalFree returning the handle). */
enum { GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040 };
E13B_API intptr_t GlobalAlloc(uint32_t Flags, size_t Bytes);
E13B_API intptr_t GlobalReAlloc(intptr_t Block, size_t Bytes, uint32_t Flags);
E13B_API void* GlobalLock(intptr_t Block);
E13B_API int GlobalUnlock(intptr_t Block);
E13B_API size_t GlobalSize(intptr_t Block);
E13B_API intptr_t GlobalFree(intptr_t Block);

#ifdef __cplusplus
}
#endif

#endif
