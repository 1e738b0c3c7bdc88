#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Resource types, with their Windows numbers.
namespace ResType {
constexpr int Bitmap = 2;
constexpr int String = 6;
constexpr int Version = 16;
}

// A resource type or name: a number, or a text.
struct ResId
{
    int Number = -1;  // -1 when the id is a text
    QString Text;

    static ResId FromNumber(int n) { return ResId{n, {}}; }
    static ResId FromText(const QString &t) { return ResId{-1, t}; }
    bool Matches(const ResId &other) const
    {
        return Number >= 0 ? Number == other.Number : other.Number < 0 && Text.compare(other.Text, Qt::CaseInsensitive) == 0;
    }
};

struct ResEntry
{
    ResId Type;
    ResId Name;
    quint16 Language = 0;
    QByteArray Data;
};

// Reads a compiled resource stream (the ".res" format). False for malformed
// data: nothing is ever read past the end of the stream.
bool ParseResStream(const QByteArray &stream, QVector<ResEntry> *entries);

// The first entry of that type and name, or null.
const ResEntry *FindResEntry(const QVector<ResEntry> &entries, const ResId &type, const ResId &name);
// The first entry of that type, or null.
const ResEntry *FindResEntryOfType(const QVector<ResEntry> &entries, const ResId &type);

// String id from a string-table block: strings are stored sixteen to a block.
QString StringFromTable(const QVector<ResEntry> &entries, int id);

// The section of that name from an ELF file's bytes. False when the bytes are
// not an ELF file, or it has no such section, or its tables point outside it.
bool ReadElfSection(const QByteArray &file, const char *name, QByteArray *section);
