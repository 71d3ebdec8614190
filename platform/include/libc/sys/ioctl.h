/* Control requests on device nodes. */
#ifndef DUOLINK_TARGET_SYS_IOCTL_H
#define DUOLINK_TARGET_SYS_IOCTL_H

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned long ioctl_command_t;

int ioctl(int fd, ioctl_command_t command, ...);

#ifdef __cplusplus
}
#endif

#endif
