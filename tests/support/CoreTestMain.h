#pragma once

#include <QCoreApplication>
#include <QTest>

#include <functional>

// Gives the run its own empty settings store and home folder, removed when
// run returns, and returns what run returns (2 when no folder could be made).
int RunInSandbox(const std::function<int()> &run);

// For the tests that need no window: runs the test object in a sandbox under
// a QCoreApplication.
int RunIsolatedCoreTest(int argc, char **argv, QObject *test);

// A main() that hands an object of TestClass to runner.
#define BRIMVALE_TEST_MAIN_WITH(TestClass, runner)                                                                     \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        TestClass test;                                                                                                \
        return runner(argc, argv, &test);                                                                              \
    }

#define BRIMVALE_CORE_TEST_MAIN(TestClass) BRIMVALE_TEST_MAIN_WITH(TestClass, RunIsolatedCoreTest)
