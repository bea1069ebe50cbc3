// GoogleTest main for tests that read PDFs: the home and temporary folders are
// isolated first, then the QCoreApplication that QtPdf needs is created.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "isolated_home.h"

int main(int argc, char** argv) {
    pelora::test::isolate_home();
    // Temporary page images land here, where the tests can look for leftovers.
    const auto temporary = pelora::test::isolated_home() / "tmp";
    std::filesystem::create_directories(temporary);
    setenv("TMPDIR", temporary.c_str(), 1);
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
