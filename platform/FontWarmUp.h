#pragma once

#include <QApplication>
#include <chrono>
#include <future>

// The font work that every window with text needs, done early on another
// thread while the main thread connects to the display and builds windows: the
// X library's tables for the locale (set as the application object would set
// it), the system font configuration and its caches (fontconfig), then Qt's
// font database and the dialog font as soon as the application object has its
// platform. bench/run, 15 starts to the painted main window side by side with
// and without it: it saves 4.5 ms of 75.5 ms with the second processor idle,
// and 16.0 ms of 113.5 ms with it busy (medians).
class FontWarmUp
{
public:
    // Starts the work; with start false there is none. Create it before the
    // application object: the work waits on its thread for that object.
    explicit FontWarmUp(bool start = true);
    // Waits for the work. Qt's part of it needs the application object: an
    // application object made after this one must go after this one waits
    // (WarmApplication sees to that). If none was ever made, Qt's part is left out.
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp &) = delete;
    FontWarmUp &operator=(const FontWarmUp &) = delete;

    // True once the work is done, waiting up to timeout for it; true too when
    // it was not started.
    bool Done(std::chrono::milliseconds timeout) const;
    // Waits until the work is done.
    void Wait();

private:
    std::future<void> m_work;
};

// The program's application object with the font work started before it, so
// that the work overlaps the connection to the display, and waited for before
// the application object goes.
class WarmApplication : private FontWarmUp, public QApplication
{
public:
    WarmApplication(int &argc, char **argv, bool warmUp);
    ~WarmApplication() override;
};
