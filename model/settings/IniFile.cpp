/*
 * Reads the whole file again on every ReadSection and ReadString call and parses it with Parse, so
 * changes on disk show at once and nothing is kept between calls.
 */
#include "IniFile.h"

#include <QFile>

IniFile::IniFile(const QString &fileName) : m_fileName(fileName) {}

QList<IniFile::Entry> IniFile::Parse(const QByteArray &text)
{
    QList<Entry> entries;
    QString section;
    bool inSection = false;
    // Splitting on '\n' alone handles CRLF files too, since trimmed drops the trailing '\r'.
    for (QByteArray rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            // A '[' line without ']' ends the current section, so following entries are skipped
            // until a valid header; "[]" opens a section with an empty name.
            inSection = close > 0;
            section = inSection ? line.mid(1, close - 1).trimmed() : QString();
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        // Only the first '=' splits, so a value may contain more; entries before any header are
        // dropped.
        if (!inSection || equals <= 0)
            continue;
        QString value = line.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        entries.append(Entry{section, line.left(equals).trimmed(), value});
    }
    return entries;
}

QList<IniFile::Entry> IniFile::read() const
{
    QFile file(m_fileName);
    // A missing or unreadable file reads as empty, so ReadString gives defaultValue.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Parse(file.readAll());
}

QStringList IniFile::ReadSection(const QString &section) const
{
    QStringList names;
    // A section that appears more than once contributes names from each occurrence.
    for (const Entry &e : read())
        if (e.Section.compare(section, Qt::CaseInsensitive) == 0)
            names << e.Name;
    return names;
}

QString IniFile::ReadString(const QString &section, const QString &name, const QString &defaultValue) const
{
    for (const Entry &e : read())
        if (e.Section.compare(section, Qt::CaseInsensitive) == 0 && e.Name.compare(name, Qt::CaseInsensitive) == 0)
            return e.Value;
    return defaultValue;
}
