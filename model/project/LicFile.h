#pragma once

#include <QString>
#include <QStringList>

namespace DurableWrite {
class Batch;
}

// One License Project in memory: the host product and one licensee's details.
// The company name, user name and address lines keep at most 50 characters.
class TLicFile
{
public:
    // The rule for the characters a field may hold, the same wherever text
    // comes in (the project window, CSV import, issuing): no control
    // character of any kind (NUL, a line break, a tab, DEL, C1) and no half
    // of a surrogate pair. Why text breaks it, in words that follow "holds",
    // e.g. "a control character (U+0000)"; empty when it keeps the rule.
    static QString FieldTextFault(const QString &text);
    // text without the characters the rule refuses.
    static QString FieldTextAllowed(const QString &text);
    // The ten fields, in file order: the one numbering of the project's
    // fields, which the CSV import and export and the projects list use too.
    struct Field
    {
        enum Id {
            HostProductName,
            HostDescription,
            HostSerialNumber,
            CoName,
            UserName,
            UserAddress1,
            UserAddress2,
            UserAddress3,
            UserPhone,
            UserEMail,
            Count,
            None = -1,
        };
    };
    // A field's name in the file ("CoName"); empty for a number that is no field.
    static QString FieldName(int field);
    // The ten fields by their names in the project window ("Company Name"), in file order.
    static QStringList FieldLabels();
    QStringList FieldValues() const;
    // A field's value; empty for a number that is no field.
    QString FieldValue(int field) const;
    // Sets a field through its setter, which cuts what the document does not
    // keep; a number that is no field changes nothing.
    void SetField(int field, const QString &value);
    // The first field that breaks the rule, as "the Company Name field holds
    // a control character (U+0007)"; empty when every field keeps it. A file
    // that breaks it still opens, so that it can be mended.
    QString FieldFault() const;

    static constexpr int ShortFieldLength = 50;
    static constexpr int FormatVersion = 1;
    static const char *const FormatName;

    const QString &HostProductName() const { return m_hostProductName; }
    const QString &HostDescription() const { return m_hostDescription; }
    const QString &HostSerialNumber() const { return m_hostSerialNumber; }
    const QString &CoName() const { return m_coName; }
    const QString &UserName() const { return m_userName; }
    const QString &UserAddress1() const { return m_userAddress1; }
    const QString &UserAddress2() const { return m_userAddress2; }
    const QString &UserAddress3() const { return m_userAddress3; }
    const QString &UserPhone() const { return m_userPhone; }
    const QString &UserEMail() const { return m_userEMail; }
    // The project's id (a UUID), given when it first issues a licence; empty
    // until then. Written only when not empty, so older files stay as they were.
    const QString &ProjectId() const { return m_projectId; }
    // A copy saved under another name is another project: it has no id until
    // it first issues a licence, and the licences stay with the file they
    // were issued from.
    TLicFile AsCopy() const;

    void SetHostProductName(const QString &value);
    void SetHostDescription(const QString &value);
    void SetHostSerialNumber(const QString &value);
    void SetCoName(const QString &value);
    void SetUserName(const QString &value);
    void SetUserAddress1(const QString &value);
    void SetUserAddress2(const QString &value);
    void SetUserAddress3(const QString &value);
    void SetUserPhone(const QString &value);
    void SetUserEMail(const QString &value);
    void SetProjectId(const QString &value);

    // Writes all ten properties to fileName, replacing it whole or not at all
    // (in a read-only folder, a file that may be written is rewritten in place).
    // Throws Exception with a descriptive text on failure.
    void SaveToFile(const QString &fileName) const;
    // Writes the project as a new file, whole or not at all, never over an
    // existing one: false when the name is taken (also when it was taken while
    // this was written). The folder is synced when batch finishes. Throws
    // Exception like SaveToFile for any other failure.
    bool SaveAsNew(const QString &fileName, DurableWrite::Batch &batch) const;
    // Replaces all ten properties by those stored in fileName. Throws Exception
    // for a missing or unreadable file, for anything but a regular file (never
    // waiting for one), for a file too large to be a project, and for a file
    // that is not a project.
    void LoadFromFile(const QString &fileName);

    // The project as file content, and back; FromBytes throws like LoadFromFile.
    QByteArray ToBytes() const;
    void FromBytes(const QByteArray &bytes, const QString &fileName);

private:
    struct FieldDef;
    static const FieldDef *fieldDef(int field);  // null for a number that is no field

    QString m_hostProductName;
    QString m_hostDescription;
    QString m_hostSerialNumber;
    QString m_coName;
    QString m_userName;
    QString m_userAddress1;
    QString m_userAddress2;
    QString m_userAddress3;
    QString m_userPhone;
    QString m_userEMail;
    QString m_projectId;
};
