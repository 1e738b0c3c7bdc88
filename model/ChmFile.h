#pragma once

#include "ChmFormat.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct chmFile;

// A compiled HTML Help file opened for reading.
class ChmFile
{
public:
    ChmFile() = default;
    ~ChmFile();
    ChmFile(const ChmFile &) = delete;
    ChmFile &operator=(const ChmFile &) = delete;

    // False when the file cannot be opened, is not a help file, or is damaged
    // in a way that the structure check finds (Problem() then says how).
    bool Open(const QString &fileName);
    QString Problem() const { return m_problem; }

    // The object at an absolute path such as "/index.htm"; false when absent.
    bool Read(const QString &path, QByteArray *data) const;
    bool Exists(const QString &path) const;
    // The paths of all objects in the file.
    QStringList Paths() const;

    const ChmFormat::SystemInfo &System() const { return m_system; }
    QList<ChmFormat::ContentsNode> Contents() const;
    // Context id -> topic as the file's map stores it.
    const QMap<quint32, QString> &ContextMap() const { return m_contextMap; }
    // The topic for a context id, as a path inside the file; empty without one.
    QString TopicForContext(quint32 id) const;

private:
    chmFile *m_file = nullptr;
    QString m_problem;
    ChmFormat::SystemInfo m_system;
    QMap<quint32, QString> m_contextMap;
};
