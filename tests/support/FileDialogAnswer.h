#pragma once

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMetaObject>

// Answers an open file dialog as a user who types a name does: goes to
// path's folder, types the name into the name field and confirms. The name
// is typed rather than selected: QFileDialog::selectFile leaves the field
// alone while it has the keyboard focus, and when it gets the focus depends
// on when the window manager activates the dialog. A dialog that refuses the
// name is closed with a warning, so a test never waits on it.
inline void ChooseInFileDialog(QFileDialog &dialog, const QString &path)
{
    const QFileInfo info(path);
    dialog.setDirectory(info.absolutePath());
    if (auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        edit->setText(info.fileName());
    QMetaObject::invokeMethod(&dialog, "accept");
    if (dialog.isVisible()) {
        qWarning("file dialog refused %s", qPrintable(path));
        dialog.reject();
    }
}
