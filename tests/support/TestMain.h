#pragma once

#include "CoreTestMain.h"

#include <QApplication>
#include <QTest>

// Gives every test run its own empty settings store and home folder, then runs
// the test object. The folder is removed when the run ends.
int RunIsolatedTest(int argc, char **argv, QObject *test);

#define BRIMVALE_TEST_MAIN(TestClass) BRIMVALE_TEST_MAIN_WITH(TestClass, RunIsolatedTest)
