/*
 * Isolates the home folder, then lets GoogleTest run every registered test.
 */
#include <gtest/gtest.h>

#include "isolated_home.h"

int main(int argc, char** argv) {
    pelora::test::isolate_home();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
