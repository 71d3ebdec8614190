/* duolink-rx runs the receive side only; "SEND" stays dormant. */
#include "duolink.h"

const struct test_task_start started_test_tasks[] = {
    {2, task2, 2},
    {0, NULL, 0},
};
