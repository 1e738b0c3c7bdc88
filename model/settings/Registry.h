#pragma once

#include "Exception.h"
#include "RegistryFile.h"

// Access to the keys and values of one registry root, one open key at a time.
// Reads and writes throw Exception with the registry's own texts; opening
// reports failure by its result.
class Registry
{
public:
    enum class Access { Full, Read };

    explicit Registry(RegRoot root = RegRoot::CurrentUser, Access access = Access::Full);

    // Opens key (absolute with a leading '\', else below the open key).
    // Full access fails on a store this user may only read.
    bool OpenKey(const QString &key, bool canCreate);
    bool KeyExists(const QString &key) const;
    void CloseKey();
    // Path of the open key below the root; empty when none is open.
    QString CurrentPath() const { return m_currentPath; }

    // Value names of the open key, in creation order.
    QStringList GetValueNames() const;
    bool ValueExists(const QString &name) const;
    // REG_NONE when the value does not exist.
    RegDataType GetDataType(const QString &name) const;

    // DWORD values; a missing value or another type throws.
    int ReadInteger(const QString &name) const;
    bool ReadBool(const QString &name) const;
    // REG_SZ or REG_EXPAND_SZ (not expanded); a missing value reads as empty.
    QString ReadString(const QString &name) const;
    QByteArray ReadBinaryData(const QString &name) const;
    QStringList ReadMultiString(const QString &name) const;

    void WriteInteger(const QString &name, int value);
    void WriteBool(const QString &name, bool value);
    void WriteString(const QString &name, const QString &value);
    void WriteExpandString(const QString &name, const QString &value);
    void WriteBinaryData(const QString &name, const QByteArray &value);
    void WriteMultiString(const QString &name, const QStringList &value);
    bool DeleteValue(const QString &name);

private:
    QString resolve(const QString &key) const;
    const RegValue *find(const QString &name) const;
    const RegValue &require(const QString &name, std::initializer_list<RegDataType> types) const;
    void write(RegValue value);

    RegistryFile m_file;
    Access m_access;
    RegistryDocument m_snapshot;
    QString m_currentPath;
    bool m_open = false;
    bool m_readOnlyKey = false;
};
