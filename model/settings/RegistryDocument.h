#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <deque>

// Registry data types, with their Windows numbers.
enum class RegDataType : int {
    None = 0,          // REG_NONE
    String = 1,        // REG_SZ
    ExpandString = 2,  // REG_EXPAND_SZ
    Binary = 3,        // REG_BINARY
    DWord = 4,         // REG_DWORD
    MultiString = 7,   // REG_MULTI_SZ
};

struct RegValue
{
    QString Name;
    RegDataType Type = RegDataType::None;
    QString Text;         // String, ExpandString
    QStringList Strings;  // MultiString
    QByteArray Bytes;     // Binary
    quint32 Number = 0;   // DWord
};
Q_DECLARE_TYPEINFO(RegValue, Q_RELOCATABLE_TYPE);

// The values of one key. Names are found in any case, as on Windows.
class RegKey
{
public:
    // In creation order.
    const QVector<RegValue> &Values() const { return m_values; }
    const RegValue *FindValue(const QString &name) const;
    // Replaces the value of that name in place, keeping the stored name, or appends it.
    void SetValue(RegValue value);
    bool DeleteValue(const QString &name);

private:
    QVector<RegValue> m_values;
    QHash<QString, int> m_index;  // case-folded name -> position in m_values
};

// The keys of one registry root, as stored in a ".reg"-style text file.
// Reading and writing take time in proportion to the file's size, and writing
// never makes a file larger than what it holds needs.
class RegistryDocument
{
public:
    // Parses the file text. Malformed lines are skipped; *clean tells whether
    // anything was skipped or the header was missing.
    static RegistryDocument Parse(const QByteArray &text, const QString &rootName, bool *clean = nullptr);
    QByteArray Serialize(const QString &rootName) const;

    // Whether the key exists: listed in the file, or a parent of a listed key.
    // The root always exists.
    bool KeyExists(const QString &path) const;
    // The listed key at path, in any case. A key that only its subkeys imply
    // holds no values and is not found here.
    RegKey *FindKey(const QString &path);
    const RegKey *FindKey(const QString &path) const;
    // Finds the listed key, or lists it and every parent not yet listed.
    RegKey &CreateKey(const QString &path);

    // "A\\B" from "\\A\\\\B\\": no leading, trailing or doubled separators.
    static QString NormalizePath(const QString &path);

private:
    RegKey &listKey(const QString &normalizedPath);

    struct Entry
    {
        QString Path;  // below the root, '\' separated, as first written
        RegKey Key;
    };
    std::deque<Entry> m_keys;     // in file order; a deque keeps references to them valid
    QHash<QString, int> m_index;  // case-folded path -> position in m_keys
};
