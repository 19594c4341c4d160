// The tests' main: the process set up as every program on the system layer
// sets it up, then GoogleTest.
#include <gtest/gtest.h>

#include "system.h"

int main(int argc, char **argv) {
    SysStartProcess();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
