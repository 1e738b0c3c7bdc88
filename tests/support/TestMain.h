#pragma once

#include "CoreTestMain.h"

#include <QApplication>
#include <QTest>
#include <functional>

// Gives every test run its own empty settings store and home folder, then runs
// the test object. The folder is removed when the run ends.
// beforeApplication, when given, runs in the test's surroundings just before
// the application object is made.
int RunIsolatedTest(int argc, char **argv, QObject *test, const std::function<void()> &beforeApplication = {});

#define BRIMVALE_TEST_MAIN(TestClass) BRIMVALE_TEST_MAIN_WITH(TestClass, RunIsolatedTest)
