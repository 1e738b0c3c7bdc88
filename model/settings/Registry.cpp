/*
 * Gives a registry-style API over the key tree in m_file. OpenKey resolves a path, reads the whole
 * document and keeps it as m_snapshot, which the value reads and GetValueNames consult without
 * going back to m_file. Writes and DeleteValue go through m_file.Update with a callback that edits
 * the document it is given, and on success replace the snapshot with the document Update hands
 * back. Reads through require throw Exception for a missing value or one of another type.
 */
#include "Registry.h"

namespace {
Exception failedToGet(const QString &name)
{
    return Exception(QStringLiteral("Failed to get data for '%1'").arg(name));
}
Exception invalidType(const QString &name)
{
    return Exception(QStringLiteral("Invalid data type for '%1'").arg(name));
}
Exception failedToSet(const QString &name)
{
    return Exception(QStringLiteral("Failed to set data for '%1'").arg(name));
}

// A value of that name and type whose data is in member.
template <class T>
RegValue valueOf(const QString &name, RegDataType type, T RegValue::*member, const T &data)
{
    // The member pointer picks which of RegValue's data fields holds data, so one helper serves
    // every Write method.
    RegValue value;
    value.Name = name;
    value.Type = type;
    value.*member = data;
    return value;
}
}

Registry::Registry(RegRoot root, Access access) : m_file(root), m_access(access) {}

QString Registry::resolve(const QString &key) const
{
    // A leading backslash makes key absolute, and with no key open every key counts from the root;
    // otherwise it is joined to the open key's path.
    if (key.startsWith(QLatin1Char('\\')) || !m_open)
        return RegistryDocument::NormalizePath(key);
    return RegistryDocument::NormalizePath(m_currentPath + QLatin1Char('\\') + key);
}

bool Registry::OpenKey(const QString &key, bool canCreate)
{
    const QString path = resolve(key);
    const bool readOnly = m_access == Access::Read;
    // A writing handle on a store that cannot be written fails even for a key that exists.
    if (!readOnly && !m_file.Writable())
        return false;

    RegistryDocument doc = m_file.Read();
    if (!doc.KeyExists(path)) {
        if (!canCreate || readOnly)
            return false;
        // A false result from Update is not a failure when the reread below shows the key exists.
        const bool written = m_file.Update(
            [&](RegistryDocument &fresh) {
                if (fresh.KeyExists(path))
                    return false;  // someone else made it meanwhile
                fresh.CreateKey(path);
                return true;
            });
        doc = m_file.Read();
        if (!written && !doc.KeyExists(path))
            return false;
    }
    // Changes made by others after this point are not seen until the key is opened again; this
    // object's own writes refresh the snapshot.
    m_snapshot = std::move(doc);
    m_currentPath = path;
    m_open = true;
    m_readOnlyKey = readOnly;
    return true;
}

bool Registry::KeyExists(const QString &key) const
{
    // Reads the store afresh instead of the snapshot.
    return m_file.Read().KeyExists(resolve(key));
}

void Registry::CloseKey()
{
    m_open = false;
    m_currentPath.clear();
    m_snapshot = RegistryDocument();
}

QStringList Registry::GetValueNames() const
{
    QStringList names;
    if (const RegKey *key = m_open ? m_snapshot.FindKey(m_currentPath) : nullptr)
        for (const RegValue &v : key->Values())
            names << v.Name;
    return names;
}

const RegValue *Registry::find(const QString &name) const
{
    const RegKey *key = m_open ? m_snapshot.FindKey(m_currentPath) : nullptr;
    return key ? key->FindValue(name) : nullptr;
}

bool Registry::ValueExists(const QString &name) const { return find(name) != nullptr; }

RegDataType Registry::GetDataType(const QString &name) const
{
    const RegValue *v = find(name);
    return v ? v->Type : RegDataType::None;
}

const RegValue &Registry::require(const QString &name, std::initializer_list<RegDataType> types) const
{
    // A missing value and a value of another type throw different messages; types lists the
    // accepted ones.
    const RegValue *v = find(name);
    if (!v)
        throw failedToGet(name);
    for (RegDataType t : types)
        if (v->Type == t)
            return *v;
    throw invalidType(name);
}

int Registry::ReadInteger(const QString &name) const
{
    // DWord data is unsigned 32 bits, so 0xffffffff reads as -1.
    return int(require(name, {RegDataType::DWord}).Number);
}

bool Registry::ReadBool(const QString &name) const { return ReadInteger(name) != 0; }

QString Registry::ReadString(const QString &name) const
{
    // A missing value gives an empty text instead of throwing, but a value of another type still
    // throws.
    if (!find(name))
        return QString();
    return require(name, {RegDataType::String, RegDataType::ExpandString}).Text;
}

QByteArray Registry::ReadBinaryData(const QString &name) const
{
    return require(name, {RegDataType::Binary}).Bytes;
}

QStringList Registry::ReadMultiString(const QString &name) const
{
    return require(name, {RegDataType::MultiString}).Strings;
}

void Registry::write(RegValue value)
{
    // Throws where DeleteValue returns false.
    if (!m_open || m_readOnlyKey)
        throw failedToSet(value.Name);
    const QString path = m_currentPath;
    RegistryDocument result;
    const bool ok = m_file.Update(
        [&](RegistryDocument &doc) {
            doc.CreateKey(path).SetValue(value);
            return true;
        },
        &result);
    if (!ok)
        throw failedToSet(value.Name);
    // The snapshot is replaced only on success.
    m_snapshot = std::move(result);
}

void Registry::WriteInteger(const QString &name, int value)
{
    write(valueOf(name, RegDataType::DWord, &RegValue::Number, quint32(value)));
}

void Registry::WriteBool(const QString &name, bool value) { WriteInteger(name, value ? 1 : 0); }

void Registry::WriteString(const QString &name, const QString &value)
{
    write(valueOf(name, RegDataType::String, &RegValue::Text, value));
}

void Registry::WriteExpandString(const QString &name, const QString &value)
{
    write(valueOf(name, RegDataType::ExpandString, &RegValue::Text, value));
}

void Registry::WriteBinaryData(const QString &name, const QByteArray &value)
{
    write(valueOf(name, RegDataType::Binary, &RegValue::Bytes, value));
}

void Registry::WriteMultiString(const QString &name, const QStringList &value)
{
    write(valueOf(name, RegDataType::MultiString, &RegValue::Strings, value));
}

bool Registry::DeleteValue(const QString &name)
{
    if (!m_open || m_readOnlyKey)
        return false;
    const QString path = m_currentPath;
    bool found = false;
    RegistryDocument result;
    const bool ok = m_file.Update(
        [&](RegistryDocument &doc) {
            RegKey *key = doc.FindKey(path);
            // found is kept apart from Update's result, so true is returned only when a value was
            // deleted and the update went through.
            found = key && key->DeleteValue(name);
            return found;
        },
        &result);
    if (ok)
        m_snapshot = std::move(result);
    return ok && found;
}
