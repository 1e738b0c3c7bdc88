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
    // fill: the byte that this reader's fresh memory is filled with while
    // chmlib decompresses (its check reads a second time with the other bits
    // of it); two readers of the same file with different fills must agree.
    explicit ChmFile(unsigned char fill = 0x5a) : m_fill(fill) {}
    ~ChmFile();
    ChmFile(const ChmFile &) = delete;
    ChmFile &operator=(const ChmFile &) = delete;

    // False when the file cannot be opened, is not a help file, or is damaged
    // in a way that the structure check finds (Problem() then says how). The
    // file stays open: a file renamed or rewritten by a rename afterwards is
    // still read as it was.
    bool Open(const QString &fileName);
    QString Problem() const { return m_problem; }

    // The object at an absolute path such as "/index.htm", read whole; false
    // when absent or damaged. An object that exists but cannot be read whole
    // (its data cut short, its compressed data corrupt) marks the file as
    // damaged: Damaged() is then true, Problem() says which object, and every
    // later read fails.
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

    // Whether memory that this process allocates can be filled with a byte of
    // our choosing (glibc's allocator, or a sanitizer's through its hooks):
    // without it, a compressed object read from memory that the decompressor
    // never wrote is found only when that memory happens to differ between
    // the two reads.
    static bool FreshMemoryIsFilled();

private:
    bool readCompressed(const QString &path, QByteArray *data, char fill) const;
    void markDamaged(const QString &problem) const;
    void close() const;

    unsigned char m_fill;
    mutable int m_descriptor = -1;  // the file as opened, for the readers of compressed objects
    mutable chmFile *m_file = nullptr;
    mutable QString m_problem;
    mutable bool m_damaged = false;
    ChmFormat::SystemInfo m_system;
    QMap<quint32, QString> m_contextMap;
};
