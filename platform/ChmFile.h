#pragma once

#include "ChmFormat.h"

#include <QByteArray>
#include <QString>

struct chmFile;

// A compiled HTML Help file opened for reading.
class ChmFile
{
public:
    ChmFile() = default;
    ~ChmFile();
    ChmFile(const ChmFile &) = delete;
    ChmFile &operator=(const ChmFile &) = delete;

    // False when the file cannot be opened or is not a help file.
    bool Open(const QString &fileName);
    bool IsOpen() const { return m_file != nullptr; }
    QString FileName() const { return m_fileName; }

    // The object at an absolute path such as "/index.htm"; false when absent.
    bool Read(const QString &path, QByteArray *data) const;
    bool Exists(const QString &path) const;

    const ChmFormat::SystemInfo &System() const { return m_system; }
    QList<ChmFormat::ContentsNode> Contents() const;
    // The topic for a context id, as a path inside the file; empty without one.
    QString TopicForContext(quint32 id) const;

private:
    chmFile *m_file = nullptr;
    QString m_fileName;
    ChmFormat::SystemInfo m_system;
    QMap<quint32, QString> m_contextMap;
};
