/*
 * The transmit task: opens link controller 0, reports the link driver's
 * configuration, gives the controller node address 1, brings the link up (twice,
 * with a stop between), and then sends the 14-byte test packet to node 2 once a
 * second for ever. A failed open or control request ends the whole program; a
 * failed write is reported and the loop goes on.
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

/*
 * The packet buffer. Only offsets 0 to 13 are ever written or sent: the
 * destination address, "BRELLON SPW", the packet's digit and a zero byte.
 */
static char tx_pkt[4096];

static const char packet_text[] = "BRELLON SPW";
enum { test_packet_length = 14, destination_node = 2 };

/*
 * Repeats the start request until the link is in Run and the driver has started
 * transmission and reception. The request does not wait in the driver; yielding
 * between attempts lets the other test task open and start the far end.
 */
static void bring_link_up(int fd) {
  while (ioctl(fd, SPACEWIRE_IOCTRL_START, 0) == -1) {
    sched_yield();
  }
}

static void fill_test_packet(int digit) {
  tx_pkt[0] = destination_node;
  for (int k = 0; k < (int)sizeof packet_text - 1; ++k) {
    tx_pkt[1 + k] = packet_text[k];
  }
  tx_pkt[12] = (char)('0' + digit);
  tx_pkt[13] = 0;
}

rtems_task task1(rtems_task_argument unused) {
  (void)unused;
  spw_config* config;
  int fd;
  int32_t lstatus;
  int i;
  int ret;

  config = (spw_config*)malloc(sizeof(spw_config));

  puts("**** Transmit test task started ****");
  putchar('\n');
  printf("Opening /dev/vlink0: ");
  fd = open("/dev/vlink0", O_RDWR);
  if (fd < 0) {
    printf("Failed to open /dev/vlink0 (%d)\n", errno);
    exit(EXIT_FAILURE);
  }
  puts("opened successfully");
  puts("**** Checking initial configuration for /dev/vlink0 ****");
  putchar('\n');

  if (ioctl(fd, SPACEWIRE_IOCTRL_GET_CONFIG, config) == -1) {
    puts("ioctl failed: SPACEWIRE_IOCTRL_GET_CONFIG ");
    exit(EXIT_FAILURE);
  }
  print_config(config);

  if (ioctl(fd, SPACEWIRE_IOCTRL_SET_NODEADDR, 1) == -1) {
    puts("ioctl failed: SPACEWIRE_IOCTRL_SET_NODEADDR ");
    exit(EXIT_FAILURE);
  }
  /* Read now and printed only after the link is up: the second report shows the
   * configuration as it stood before transmit blocking and the clock divisor changed. */
  if (ioctl(fd, SPACEWIRE_IOCTRL_GET_CONFIG, config) == -1) {
    puts("ioctl failed: SPACEWIRE_IOCTRL_GET_CONFIG");
    exit(EXIT_FAILURE);
  }
  if (ioctl(fd, SPACEWIRE_IOCTRL_SET_TXBLOCK, 1) == -1) {
    puts("ioctl failed: SPACEWIRE_IOCTRL_SET_TXBLOCK");
    exit(EXIT_FAILURE);
  }

  puts("Trying to bring link up");
  bring_link_up(fd);
  puts("Link is up");

  puts("Disabling transmitter and receiver");
  if (ioctl(fd, SPACEWIRE_IOCTRL_STOP, 0) == -1) {
    printf("ioctl failed: SPACEWIRE_IOCTRL_STOP (%d)\n", errno);
    exit(EXIT_FAILURE);
  }

  puts("Trying to bring link up again");
  bring_link_up(fd);
  puts("Link is up");

  if (ioctl(fd, SPACEWIRE_IOCTRL_SET_CLKDIV, 0) == -1) {
    puts("ioctl failed: SPACEWIRE_IOCTRL_SET_CLKDIV");
    exit(EXIT_FAILURE);
  }
  print_config(config);

  if (ioctl(fd, SPACEWIRE_IOCTRL_GET_LINK_STATUS, &lstatus) == -1) {
    puts("ioctl failed: SPACEWIRE_IOCTRL_GET_LINK_STATUS");
    exit(EXIT_FAILURE);
  }
  printf("Spacewire link 1 is in %s state\n", link_status(lstatus));

  /* With transmit blocking on, each write returns once its packet has left. */
  i = 0;
  for (;;) {
    puts("-------------- Sending Initiator ----------------");
    fill_test_packet(i);
    ret = write(fd, tx_pkt, test_packet_length);
    if (ret <= 0) {
      printf("Write failed, errno: %d, ret: %d\n", errno, ret);
    }
    puts("Sleeping 1s");
    sleep(1);
    if (i > 8) {
      i = 0;
    } else {
      i++;
    }
  }
}
