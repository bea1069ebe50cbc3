// GoogleTest main with the home folder isolated first and a QCoreApplication,
// which QtPdf needs to read the written documents back.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "isolated_home.h"

int main(int argc, char** argv) {
    pelora::test::isolate_home();
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
