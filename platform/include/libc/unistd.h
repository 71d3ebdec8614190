/* Reading, writing and closing descriptors; sleeping whole seconds. */
#ifndef DUOLINK_TARGET_UNISTD_H
#define DUOLINK_TARGET_UNISTD_H

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

ssize_t read(int fd, void* buffer, size_t count);
ssize_t write(int fd, const void* buffer, size_t count);
int close(int fd);
unsigned int sleep(unsigned int seconds);

#ifdef __cplusplus
}
#endif

#endif
