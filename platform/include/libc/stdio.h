/* The target C library's standard output, as the application uses it. */
#ifndef DUOLINK_TARGET_STDIO_H
#define DUOLINK_TARGET_STDIO_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define EOF (-1)

int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int puts(const char* text);
int putchar(int c);

#ifdef __cplusplus
}
#endif

#endif
