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

    // The object at an absolute path such as "/index.htm", read whole; false
    // when absent or damaged. An object that exists but cannot be read whole
    // (its data cut short, its compressed data corrupt) marks the file as
    // damaged: Damaged() is then true, Problem() says which object, and every
    // later read fails, as chmlib may keep a block that failed as if it had
    // been decompressed.
    bool Read(const QString &path, QByteArray *data) const;
    // As Read, into a buffer that the caller filled beforehand: every byte of
    // a successful read was delivered by the reader.
    bool ReadInto(const QString &path, QByteArray *data, char fill) const;
    bool Damaged() const { return m_damaged; }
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
    void markDamaged(const QString &problem) const;
    void close() const;

    mutable chmFile *m_file = nullptr;
    mutable chmFile *m_second = nullptr;  // a second reader, for compressed objects
    mutable QString m_problem;
    mutable bool m_damaged = false;
    ChmFormat::SystemInfo m_system;
    QMap<quint32, QString> m_contextMap;
};
