/* tev.h: the host side of the TEV keyboard/mouse emulator, as a plain C interface. */
#ifndef TEV_H
#define TEV_H

#include <stdint.h>

#if defined(TEV_BUILDING)
#  if defined(_WIN32)
#    define TEV_API __declspec(dllexport)
#  else
#    define TEV_API __attribute__((visibility("default")))
#  endif
#else
#  define TEV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes: 0 is success. Every function below returns TEV_ERR_FAIL for a NULL
   handle or buffer, except tev_close and tev_test, which return 0. */
#define TEV_ERR_FAIL            (-4)   /* transport failure, no device, mismatched reply, no memory */
#define TEV_ERR_TIMEOUT         (-6)   /* no reply within the time-out */
#define TEV_ERR_NOT_IMPLEMENTED (-7)   /* the device answered 0xFF */
#define TEV_ERR_COMMAND         (-107) /* a command failed, whatever the exchange's own code was */

/* Longest data a query can return: its length byte is 8 bits and counts 4 header bytes. */
#define TEV_QUERY_DATA_MAX      251
/* Longest firmware version text copied; pass a zero-filled buffer of at least 25 bytes. */
#define TEV_VERSION_TEXT_MAX    24

typedef struct tev_session tev_session;

/* Finds the TEV (USB 0xE588:0x2212), opens it and runs the handshake. tag is not
   interpreted. Returns the session, or NULL; the reason is on standard error.
   One session at a time per process: while one is open, this returns NULL. */
TEV_API tev_session *tev_open(const char *tag);

/* Sends the disconnect command, closes the device and frees the session.
   Always 0; NULL is accepted and does nothing. */
TEV_API int32_t tev_close(tev_session *handle);

/* Reads and traces the firmware version. Always 0; buffer is not written. */
TEV_API int32_t tev_test(tev_session *handle, char *buffer);

/* Copies the firmware version text (at most TEV_VERSION_TEXT_MAX bytes, no terminator
   added) into text, which must be zero-filled and hold 25 bytes. On failure text is
   left as it was. */
TEV_API int32_t tev_get_version(tev_session *handle, char *text);

/* Older event commands; the four values are placed in the request as they are. */
TEV_API int32_t tev_mouse_event(tev_session *handle, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
TEV_API int32_t tev_keyboard_event(tev_session *handle, uint32_t a, uint32_t b, uint32_t c, uint32_t d);

/* Relative mouse report: report[0] is ignored, [1] buttons, [2] x and [3] y as signed
   bytes, [4..7] wheel as signed 32-bit little-endian. No reply is awaited. */
TEV_API int32_t tev_mouse_hid(tev_session *handle, const uint8_t report[8]);

/* Absolute mouse report: buttons, x and y on the device's absolute scale, wheel. */
TEV_API int32_t tev_mouse_hid_abs(tev_session *handle, uint8_t buttons, uint16_t x, uint16_t y, uint8_t wheel);

/* Boot keyboard report: modifier bits, reserved, six key usages. No reply is awaited. */
TEV_API int32_t tev_keyboard_hid(tev_session *handle, const uint8_t report[8]);

/* Queries the device at address with selector. data must hold TEV_QUERY_DATA_MAX
   bytes; *data_length receives the count copied. A reply without data leaves
   *data_length untouched when its length byte is 0 and sets it to 0 when the
   length byte is 1 to 3 (too short for its own header). */
TEV_API int32_t tev_query(tev_session *handle, uint32_t address, uint8_t *data, uint64_t *data_length, uint8_t selector);

/* name "led_con" switches the connection LED ("on" lights it); any other name sends
   the configuration command and value is ignored. */
TEV_API int32_t tev_config(tev_session *handle, const char *name, const char *value);

/* Sets LED number led to state. */
TEV_API int32_t tev_led(tev_session *handle, uint8_t led, uint8_t state);

/* Switches the device into its firmware boot loader. */
TEV_API int32_t tev_upgrade(tev_session *handle);

#ifdef __cplusplus
}
#endif

#endif
