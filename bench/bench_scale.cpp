// Opens 200 project windows one after another and times each; times the Save
// command's enabled-state update with one window open and with 200.
#include "MainForm.h"
#include "Options.h"
#include "ProgramEntry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Sorts a copy and takes the element at size / 2; for the five timings used here that is index 2.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each of the 20,000 rounds runs both Save updates, so the result is the nanoseconds for the pair,
// not for one of them.
double updateCostNs(TFormMain &main)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 20000; ++i) {
        main.ActionSaveProjectUpdate();
        main.ActionSaveProjectAsUpdate();
    }
    return double(t.nsecsElapsed()) / 20000;
}
}

int main(int argc, char **argv)
{
    QTemporaryDir store;
    // Set before QApplication and the options are touched, so settings read and saved during the
    // run go to a temporary folder.
    qputenv("BRIMVALE_REGISTRY_DIR", QFile::encodeName(store.path()));
    QApplication app(argc, argv);
    SetUpApplicationLook();  // the program's style and font, as in the program
    Options.ShowProjectDefinitionDialog = false;
    Options.ShowTips = false;
    Options.Save();
    TFormMain main;
    FormMain = &main;
    main.resize(1280, 1024);
    main.show();
    // Lets the main window finish showing before anything is timed.
    QApplication::processEvents();

    std::vector<double> ms;
    double updateOne = 0;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer t;
        t.start();
        main.ActionNewExecute();
        // Pending events are processed inside the timing, so each window's layout and painting is
        // counted.
        QApplication::processEvents();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        // Measured right after the first window opens, which is the one-window case.
        if (i == 0)
            updateOne = updateCostNs(main);
    }
    const double updateMany = updateCostNs(main);
    // Medians of the first five and last five openings, so a single slow opening cannot stand for
    // either end.
    const double first = median({ms.begin(), ms.begin() + 5});
    const double last = median({ms.end() - 5, ms.end()});
    std::printf("first_window_ms %.3f\nwindow_200_ms %.3f\nupdate_1_ns %.1f\nupdate_200_ns %.1f\n", first, last,
                updateOne, updateMany);
    return 0;
}
