#pragma once

#include <QString>

// Reads the string entries of an executable file's version resource. Nothing is
// cached: every property reads the file again. A failed read throws Exception.
class TVersionInfo
{
public:
    QString FileName;

    QString GetCompanyName() const { return read("CompanyName"); }
    QString GetFileDescription() const { return read("FileDescription"); }
    QString GetFileVersion() const { return read("FileVersion"); }
    QString GetInternalName() const { return read("InternalName"); }
    QString GetLegalCopyright() const { return read("LegalCopyright"); }
    QString GetOriginalFilename() const { return read("OriginalFilename"); }
    QString GetProductName() const { return read("ProductName"); }
    QString GetProductVersion() const { return read("ProductVersion"); }

    // Sets info to "<undetermined>", then to the entry of the block 040904E4
    // of fileName's version resource; throws the operating system's error.
    static void GetVersionInfo(const QString &fileName, const QString &entry, QString &info);

private:
    QString read(const char *entry) const;
};
