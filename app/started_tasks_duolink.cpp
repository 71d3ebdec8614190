/* duolink runs both sides on one board: the transmit task first, then the receive task. */
#include "duolink.h"

const struct test_task_start started_test_tasks[] = {
    {1, task1, 1},
    {2, task2, 2},
    {0, NULL, 0},
};
