/* The target C library's heap and program end. */
#ifndef DUOLINK_TARGET_STDLIB_H
#define DUOLINK_TARGET_STDLIB_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1

void* malloc(size_t size);
void free(void* pointer);
void exit(int status) __attribute__((noreturn));

#ifdef __cplusplus
}
#endif

#endif
