#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Makes a FIFO at path that frees a reader stuck in open() after a while, so
// that a program that waits for it fails the test instead of hanging it.
// False when the FIFO cannot be made.
inline bool MakeSelfFreeingFifo(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkfifo(native.constData(), 0644) != 0)
        return false;
    std::thread([native] {
        ::sleep(3);
        const int fd = ::open(native.constData(), O_RDWR | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }).detach();
    return true;
}
