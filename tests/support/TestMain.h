#pragma once

#include <QApplication>
#include <QTest>

// Gives every test run its own empty settings store and home folder, then runs
// the test object. The folder is removed when the run ends.
int RunIsolatedTest(int argc, char **argv, QObject *test);

#define BRIMVALE_TEST_MAIN(TestClass)                                                                                  \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        TestClass test;                                                                                                \
        return RunIsolatedTest(argc, argv, &test);                                                                     \
    }
