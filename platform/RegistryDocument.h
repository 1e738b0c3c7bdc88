#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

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

struct RegKey
{
    QString Path;              // below the root, '\' separated, no leading '\'
    QVector<RegValue> Values;  // in creation order
};

// The keys of one registry root, as stored in a ".reg"-style text file.
class RegistryDocument
{
public:
    // Parses the file text. Malformed lines are skipped; *clean tells whether
    // anything was skipped or the header was missing.
    static RegistryDocument Parse(const QByteArray &text, const QString &rootName, bool *clean = nullptr);
    QByteArray Serialize(const QString &rootName) const;

    RegKey *FindKey(const QString &path);
    const RegKey *FindKey(const QString &path) const;
    // Finds or creates the key and every missing parent.
    RegKey &CreateKey(const QString &path);

    static const RegValue *FindValue(const RegKey &key, const QString &name);
    // Replaces the value of that name in place, or appends it.
    static void SetValue(RegKey &key, const RegValue &value);
    static bool DeleteValue(RegKey &key, const QString &name);

    // "A\\B" from "\\A\\\\B\\": no leading, trailing or doubled separators.
    static QString NormalizePath(const QString &path);

    QVector<RegKey> Keys;  // in file order
};
