/*
 * The receive task: opens link controller 1, reports the link driver's
 * configuration, gives the controller node address 2, turns blocking reads on,
 * brings the link up, and then reads packets for ever, printing the length, the
 * first three bytes delivered and the text of each piece. It checks nothing in
 * what arrives: the console lines are the test's result. A failed open or control
 * request ends the whole program; a failed read is reported, and the loop goes on
 * after a one-second pause.
 */
#include <bsp/spacewire.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "duolink.h"

/* One read asks for no more than a test packet delivers: its 13 bytes after the address. */
enum { receive_buffer_size = 4096, read_length = 13 };

rtems_task task2(rtems_task_argument unused) {
  (void)unused;
  spw_config* config;
  char* rx_pkt;
  int fd;
  int32_t lstatus;
  int len;

  config = (spw_config*)malloc(sizeof(spw_config));
  rx_pkt = (char*)malloc(receive_buffer_size);

  /* The blank after the newline begins the open line. Nothing between here and
   * the end of that line waits, so the other task's output cannot break it. */
  printf(" **** Receive test task started ****\n ");
  printf("Opening /dev/vlink1: ");
  errno = 0;
  fd = open("/dev/vlink1", O_RDONLY);
  if (fd < 0) {
    printf("Failed to open /dev/vlink1, errno: %d, ret: %d\n", errno, fd);
    exit(EXIT_FAILURE);
  }
  puts("opened /dev/vlink1 successfully");

  if (ioctl(fd, SPACEWIRE_IOCTRL_GET_CONFIG, config) == -1) {
    puts("ioctl failed: SPACEWIRE_IOCTRL_GET_CONFIG");
    exit(EXIT_FAILURE);
  }
  puts(" Checking initial configuration for Spacewire 2 ****");
  print_config(config);

  if (ioctl(fd, SPACEWIRE_IOCTRL_SET_NODEADDR, 2) == -1) {
    puts("ioctl failed: SPACEWIRE_IOCTRL_SET_NODEADDR");
    exit(EXIT_FAILURE);
  }
  if (ioctl(fd, SPACEWIRE_IOCTRL_SET_RXBLOCK, 1) == -1) {
    puts("ioctl failed: SPACEWIRE_IOCTRL_SET_RXBLOCK");
    exit(EXIT_FAILURE);
  }

  /* The start request does not wait in the driver; yielding between attempts
   * lets the other test task run while the far end comes up. */
  puts("Trying to bring link up");
  while (ioctl(fd, SPACEWIRE_IOCTRL_START, 0) == -1) {
    sched_yield();
  }
  puts("Link is up, Changing speed");

  if (ioctl(fd, SPACEWIRE_IOCTRL_SET_CLKDIV, 0) == -1) {
    puts("ioctl failed: SPACEWIRE_IOCTRL_SET_CLKDIV");
    exit(EXIT_FAILURE);
  }
  if (ioctl(fd, SPACEWIRE_IOCTRL_GET_CONFIG, config) == -1) {
    puts("ioctl failed: SPACEWIRE_IOCTRL_GET_CONFIG");
    exit(EXIT_FAILURE);
  }
  print_config(config);

  if (ioctl(fd, SPACEWIRE_IOCTRL_GET_LINK_STATUS, &lstatus) == -1) {
    puts("ioctl failed: SPACEWIRE_IOCTRL_GET_LINK_STATUS");
    exit(EXIT_FAILURE);
  }
  printf("Spacewire link 2 is in %s state\n", link_status(lstatus));

  /*
   * The driver delivers a packet without its address byte, at most 13 bytes a
   * read, so a test packet arrives whole as its text and a longer packet over
   * several reads. The buffer is never cleared: the bytes are printed as the
   * unsigned values they are, and the text stops at the bytes this read delivered
   * (or at a zero byte among them), never showing what an earlier read left.
   */
  for (;;) {
    puts("-------------- Receiving Initiator ----------------");
    len = read(fd, rx_pkt, read_length);
    if (len > 0) {
      const unsigned char* bytes = (const unsigned char*)rx_pkt;
      printf("Got Message of length %d, to address %d\n", len, (int)bytes[0]);
      printf("Message data: [ 0x%x 0x%x ...] (%.*s)\n", (unsigned int)bytes[1],
             (unsigned int)bytes[2], len, rx_pkt);
    } else {
      printf("Read Failed, errno: %d, ret: %d\n", errno, len);
      sleep(1);
    }
  }
}
