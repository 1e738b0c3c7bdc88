#pragma once

#include <QString>
#include <QStringList>

// Read access to an INI file with the classic rules: "[Section]" headers and
// "Name=Value" entries, names and sections compared without regard to case,
// ';' starting a comment line, blanks around names and values dropped, one
// pair of surrounding double quotes taken off a value.
class IniFile
{
public:
    explicit IniFile(const QString &fileName);

    // Entry names of section, in file order; empty when there is no such section or file.
    QStringList ReadSection(const QString &section) const;
    // The value of the first entry of that name, or defaultValue.
    QString ReadString(const QString &section, const QString &name, const QString &defaultValue) const;

    struct Entry {
        QString Section;
        QString Name;
        QString Value;
    };
    // Every entry of text, in order; lines that are neither are passed over.
    static QList<Entry> Parse(const QByteArray &text);

private:
    QList<Entry> read() const;
    QString m_fileName;
};
