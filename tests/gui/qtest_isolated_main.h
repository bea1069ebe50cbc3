#pragma once
// QTEST_MAIN with the home folder isolated before the application starts.
#include <QApplication>
#include <QtTest>

#include "isolated_home.h"

#define PELORA_QTEST_MAIN(TestClass)                 \
    int main(int argc, char** argv) {                \
        pelora::test::isolate_home();                \
        QApplication application(argc, argv);        \
        TestClass test;                              \
        return QTest::qExec(&test, argc, argv);      \
    }
