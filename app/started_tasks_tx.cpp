/* duolink-tx runs the transmit side only; "RECV" stays dormant. */
#include "duolink.h"

const struct test_task_start started_test_tasks[] = {
    {1, task1, 1},
    {0, NULL, 0},
};
