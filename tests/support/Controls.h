#pragma once

#include <QObject>
#include <QtGlobal>

// A window's control by its object name, as a user's tool would find it. A
// missing control ends the run naming it: every test after it would be void.
template <class T> T *Control(const QObject &window, const char *name)
{
    T *found = window.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("%s has no %s named %s", qPrintable(window.objectName()), T::staticMetaObject.className(), name);
    return found;
}
