/*
 * Keeps a project's ten text fields behind one static table that gives, for each field number, its
 * key in the file, its label in the project window, its member and its setter. Field access, the
 * character rule and the JSON form all loop over that table, so they share one order, the file
 * order. ToBytes writes a JSON object carrying the format name and version. FromBytes checks both
 * and fills a fresh object, then assigns it only once everything has been read. Saving refuses
 * bytes too large to load again before DurableWrite touches the disk, and loading reads a regular
 * file capped at the same size.
 */
#include "LicFile.h"

#include "DurableWrite.h"
#include "Exception.h"
#include "Files.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

// FromBytes compares this text exactly, so any change to it makes every existing file be refused
// as "not a License Project file".
const char *const TLicFile::FormatName = "Brimvale License Project";

namespace {
// A project is ten text fields: typed by a person it takes a few hundred
// bytes, and with the longest fields the program is tried with (a million
// characters in each of the five fields without a length limit) about 5 MiB.
// Anything larger is no project: a disk image, a device, or a field so long
// that the text engine cannot lay it out. It is refused before it is read.
constexpr qint64 kFileLimit = 8 << 20;
// Must agree with kFileLimit: 8 << 20 is 8,388,608 bytes, which is 8 MiB.
const QString kLimitText = QStringLiteral("a project file holds at most 8 MiB");

// The first count characters; a surrogate pair is never split.
QString firstCharacters(const QString &text, int count)
{
    // units counts UTF-16 code units and chars counts characters. For "a😀b" with count 2, 'a' adds
    // 1 and the emoji's pair adds 2, so left(3) is "a😀". A lone surrogate counts as one character.
    int units = 0;
    for (int chars = 0; chars < count && units < text.size(); ++chars)
        units += (text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate()) ? 2 : 1;
    return text.left(units);
}
}

// The ten fields in one place, in file order: name in the file, label in
// the project window, member and setter.
struct TLicFile::FieldDef
{
    const char *Name;
    const char *Label;
    QString TLicFile::*Member;
    void (TLicFile::*Set)(const QString &);
};

const TLicFile::FieldDef *TLicFile::fieldDef(int field)
{
    // Indexed by field number, so the entries must follow the order of Field::Id. Name is the JSON
    // key and Label is the text FieldFault and FieldLabels show.
    static const FieldDef fields[Field::Count] = {
        {"HostProductName", "Host Product", &TLicFile::m_hostProductName, &TLicFile::SetHostProductName},
        {"HostDescription", "Description", &TLicFile::m_hostDescription, &TLicFile::SetHostDescription},
        {"HostSerialNumber", "Serial Number", &TLicFile::m_hostSerialNumber, &TLicFile::SetHostSerialNumber},
        {"CoName", "Company Name", &TLicFile::m_coName, &TLicFile::SetCoName},
        {"UserName", "User Name", &TLicFile::m_userName, &TLicFile::SetUserName},
        {"UserAddress1", "Address1", &TLicFile::m_userAddress1, &TLicFile::SetUserAddress1},
        {"UserAddress2", "Address2", &TLicFile::m_userAddress2, &TLicFile::SetUserAddress2},
        {"UserAddress3", "Address3", &TLicFile::m_userAddress3, &TLicFile::SetUserAddress3},
        {"UserPhone", "Phone", &TLicFile::m_userPhone, &TLicFile::SetUserPhone},
        {"UserEMail", "email", &TLicFile::m_userEMail, &TLicFile::SetUserEMail},
    };
    // Field::None (-1), Count and anything outside 0..Count-1 get null, which the public accessors
    // turn into an empty string or no change.
    return field >= 0 && field < Field::Count ? &fields[field] : nullptr;
}

QString TLicFile::FieldName(int field)
{
    const FieldDef *def = fieldDef(field);
    return def ? QString::fromLatin1(def->Name) : QString();
}

QString TLicFile::FieldValue(int field) const
{
    const FieldDef *def = fieldDef(field);
    return def ? this->*def->Member : QString();
}

void TLicFile::SetField(int field, const QString &value)
{
    // Goes through the setter, not the member, so the short fields are cut to 50 characters here
    // too.
    if (const FieldDef *def = fieldDef(field))
        (this->*def->Set)(value);
}

QString TLicFile::FieldTextFault(const QString &text)
{
    // Reports only the first offending character. A well-formed surrogate pair is accepted as one
    // character and stepped over whole.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        // Four or more hex digits, upper-cased: a bell character (7) becomes "U+0007".
        const QString code = QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        if (c.isSurrogate())
            return QStringLiteral("half of a surrogate pair (%1)").arg(code);
        // Checked before the control test: '\n' and '\r' are control characters too, and this
        // order makes them read as "a line break (U+000A)" rather than as a control character.
        if (c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph
            || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return QStringLiteral("a line break (%1)").arg(code);
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("a control character (%1)").arg(code);
    }
    return {};
}

QString TLicFile::FieldTextAllowed(const QString &text)
{
    QString allowed;
    allowed.reserve(text.size());
    // Drops exactly what FieldTextFault refuses ('\n' and '\r' fall under Other_Control), so
    // FieldTextFault of the result is always empty. A high surrogate not followed by a low one is
    // dropped on its own.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            allowed += c;
            allowed += text[++i];
        } else if (!c.isSurrogate() && c.category() != QChar::Other_Control
                   && c.category() != QChar::Separator_Line && c.category() != QChar::Separator_Paragraph) {
            allowed += c;
        }
    }
    return allowed;
}

QStringList TLicFile::FieldLabels()
{
    QStringList labels;
    // Safe to dereference: every f from 0 to Count-1 has a table entry.
    for (int f = 0; f < Field::Count; ++f)
        labels << QString::fromLatin1(fieldDef(f)->Label);
    return labels;
}

QStringList TLicFile::FieldValues() const
{
    QStringList values;
    for (int f = 0; f < Field::Count; ++f)
        values << this->*fieldDef(f)->Member;
    return values;
}

QString TLicFile::FieldFault() const
{
    // labels and values are parallel lists in file order, so index i names the same field in both.
    const QStringList labels = FieldLabels();
    const QStringList values = FieldValues();
    for (int i = 0; i < values.size(); ++i) {
        const QString fault = FieldTextFault(values[i]);
        if (!fault.isEmpty())
            return QStringLiteral("the %1 field holds %2").arg(labels[i], fault);
    }
    return {};
}

TLicFile TLicFile::AsCopy() const
{
    // All ten fields are kept; only the id is cleared, so the copy takes a new id when it first
    // issues a licence.
    TLicFile copy = *this;
    copy.m_projectId.clear();
    return copy;
}

void TLicFile::SetHostProductName(const QString &value) { m_hostProductName = value; }
void TLicFile::SetHostDescription(const QString &value) { m_hostDescription = value; }
void TLicFile::SetHostSerialNumber(const QString &value) { m_hostSerialNumber = value; }
// The cut counts characters, not code units. Only these four setters cut; the other fields keep
// any length.
void TLicFile::SetCoName(const QString &value) { m_coName = firstCharacters(value, ShortFieldLength); }
void TLicFile::SetUserName(const QString &value) { m_userName = firstCharacters(value, ShortFieldLength); }
void TLicFile::SetUserAddress1(const QString &value) { m_userAddress1 = firstCharacters(value, ShortFieldLength); }
void TLicFile::SetUserAddress2(const QString &value) { m_userAddress2 = firstCharacters(value, ShortFieldLength); }
void TLicFile::SetUserAddress3(const QString &value) { m_userAddress3 = firstCharacters(value, ShortFieldLength); }
void TLicFile::SetUserPhone(const QString &value) { m_userPhone = value; }
void TLicFile::SetUserEMail(const QString &value) { m_userEMail = value; }
void TLicFile::SetProjectId(const QString &value) { m_projectId = value; }

QByteArray TLicFile::ToBytes() const
{
    QJsonObject object;
    object.insert(QStringLiteral("format"), QLatin1String(FormatName));
    object.insert(QStringLiteral("version"), FormatVersion);
    for (int f = 0; f < Field::Count; ++f)
        object.insert(QLatin1String(fieldDef(f)->Name), this->*fieldDef(f)->Member);
    // Leaving the key out when empty means a project that never issued a licence is written
    // without any ProjectId.
    if (!m_projectId.isEmpty())
        object.insert(QStringLiteral("ProjectId"), m_projectId);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

void TLicFile::FromBytes(const QByteArray &bytes, const QString &fileName)
{
    // One exception is built up front and thrown for every structural fault, so all of them give
    // the same message.
    const Exception notAProject(QStringLiteral("\"%1\" is not a License Project file.").arg(fileName));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw notAProject;
    const QJsonObject object = document.object();
    if (object.value(QStringLiteral("format")) != QJsonValue(QLatin1String(FormatName)))
        throw notAProject;
    const QJsonValue version = object.value(QStringLiteral("version"));
    const double number = version.toDouble(-1);
    // The version must be a JSON number, whole and at least 1. !(number >= 1) also refuses NaN. So
    // 1.5 or 0 is "not a project", while 2 gets the newer-version message below.
    if (!version.isDouble() || !(number >= 1) || std::floor(number) != number)
        throw notAProject;
    if (number > FormatVersion)
        throw Exception(QStringLiteral("\"%1\" was written by a newer version of Brimvale License Manager "
                                       "(project file version %2) and cannot be opened.")
                            .arg(fileName)
                            .arg(QString::number(number, 'g', 17)));

    // Read everything first, so a bad file leaves the project as it was.
    TLicFile loaded;
    for (int f = 0; f < Field::Count; ++f) {
        const QJsonValue value = object.value(QLatin1String(fieldDef(f)->Name));
        // A missing key reads as an empty string. A key of any other JSON type refuses the whole
        // file. The value is set through SetField, so an over-long short field is cut on load.
        if (!value.isUndefined() && !value.isString())
            throw notAProject;
        loaded.SetField(f, value.toString());
    }
    {
        const QJsonValue value = object.value(QStringLiteral("ProjectId"));
        if (!value.isUndefined() && !value.isString())
            throw notAProject;
        loaded.SetProjectId(value.toString());
    }
    *this = loaded;
}

namespace {
// Every path throws. Failure kinds without a case of their own fall to the generic "Cannot write"
// text.
[[noreturn]] void throwSaveFailure(const DurableWrite::Failure &failure, const QString &shown)
{
    switch (failure.What) {
    case DurableWrite::Failure::NotAFile:
        throw Exception(QStringLiteral("Cannot save \"%1\": it is not a file.").arg(shown));
    case DurableWrite::Failure::ReadOnlyFile:
        throw Exception(QStringLiteral("Cannot save \"%1\": the file is read-only.").arg(shown));
    case DurableWrite::Failure::ReadOnlyFolder:
        throw Exception((failure.FileReadOnly ? QStringLiteral("Cannot save \"%1\": the folder and the file are read-only.")
                                              : QStringLiteral("Cannot save \"%1\": the folder is read-only."))
                            .arg(shown));
    case DurableWrite::Failure::Create:
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(shown, failure.SystemText()));
    default:
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(shown, failure.SystemText()));
    }
}

// A file that could not be opened again is not saved at all.
void requireLoadable(const QByteArray &bytes, const QString &shown)
{
    // LoadFromFile refuses anything over kFileLimit, so a save that could never be opened again is
    // stopped here, before anything is written.
    if (bytes.size() > kFileLimit)
        throw Exception(QStringLiteral("Cannot save \"%1\": the project is too large (%2 bytes; %3).")
                            .arg(shown)
                            .arg(bytes.size())
                            .arg(kLimitText));
}
}

void TLicFile::SaveToFile(const QString &fileName) const
{
    const QString shown = Files::DisplayName(fileName);
    const QByteArray bytes = ToBytes();
    requireLoadable(bytes, shown);
    DurableWrite::Failure failure;
    // Blanks after the JSON are allowed, so an interrupted rewrite in place stays readable.
    if (!DurableWrite::WriteFile(fileName, bytes, DurableWrite::InPlace::WhenFolderReadOnly, &failure, ' '))
        throwSaveFailure(failure, shown);
}

bool TLicFile::SaveAsNew(const QString &fileName, DurableWrite::Batch &batch) const
{
    const QString shown = Files::DisplayName(fileName);
    const QByteArray bytes = ToBytes();
    requireLoadable(bytes, shown);
    DurableWrite::File file(fileName);
    // With RefuseExisting, a name taken before or during the write ends as an Exists failure
    // instead of replacing the file.
    file.RefuseExisting();
    file.SetBatch(&batch);
    // Each step runs only if the one before it succeeded, so Error() describes the step that
    // stopped the save.
    if (file.Open(bytes.size()) && file.Write(bytes.constData(), bytes.size()) && file.Commit())
        return true;
    // Exists is not an error for the caller: false lets it try another name. Every other failure
    // throws.
    if (file.Error().What == DurableWrite::Failure::Exists)
        return false;
    throwSaveFailure(file.Error(), shown);
}

void TLicFile::LoadFromFile(const QString &fileName)
{
    const QString shown = Files::DisplayName(fileName);
    const Files::ReadResult file = Files::ReadRegularFile(fileName, kFileLimit);
    // Built before it is known to be needed, from the size that ReadRegularFile reported.
    // BytesOrThrow receives it as the message for a file that is too large.
    const QString tooLarge = QStringLiteral("\"%1\" is too large to be a License Project file (%2 bytes; %3).")
                                 .arg(shown)
                                 .arg(file.Size)
                                 .arg(kLimitText);
    FromBytes(Files::BytesOrThrow(file, shown, tooLarge), shown);
}
