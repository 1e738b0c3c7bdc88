/*
 * Builds the dialogs of the Licenses commands. CheckedDialog is their common base: a subclass adds
 * its rows, then calls Finish, which adds a hidden problem line and OK/Cancel. OK goes to accept,
 * which closes only when Problem returns an empty text and otherwise shows that text.
 * PassphraseEdit makes every passphrase field, and the Take and Clear methods empty those fields
 * as they read them. IssueLicenseDialog gathers the terms of a new licence, IssuedLicensesDialog
 * lists a project's history entries and the faults found in the history, and LicenseReportDialog
 * shows the verdict on one licence file.
 */
#include "LicenseDialogs.h"

#include "ActivationRequest.h"
#include "Announcement.h"
#include "Application.h"
#include "ContentWidth.h"
#include "Exception.h"
#include "FileDialogs.h"
#include "FixedWindow.h"
#include "HelpKey.h"
#include "KeyRing.h"
#include "KeyStore.h"
#include "LicenseIssuer.h"
#include "LicenseReport.h"
#include "MessageBoxes.h"
#include "PaletteColours.h"
#include "SecretFields.h"
#include "ShownField.h"
#include "ShownText.h"
#include "UtcDates.h"
#include "context_ids.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Used both to show dates and as the display format of the date fields, so a date reads the same
// in every dialog, e.g. 2024 March 5 as "2024-03-05".
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// A label that names its buddy, so that Alt and the letter reach the field
// and a screen reader reads the caption with it.
QLabel *caption(const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text);
    label->setBuddy(buddy);
    // The accessible name drops every '&' and ':', so "&Passphrase:" becomes "Passphrase". This
    // applies to the whole text, including any key name set into it.
    buddy->setAccessibleName(QString(text).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
    return label;
}

QLabel *value(const char *name, const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    // Plain text, so that a value holding '<' is shown as typed and is never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Selectable and reachable with Tab, so that ids can be copied and read aloud.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Without a strong focus policy, keyboard selection would have no way to reach the label.
    label->setFocusPolicy(Qt::StrongFocus);
    return label;
}

QString dateText(const QDate &date) { return date.toString(kDateFormat); }
}

// --- CheckedDialog -----------------------------------------------------------

CheckedDialog::CheckedDialog(QWidget *parent) : PlacedDialog(parent, Placement::OverOwner)
{
    FixedWindow::RefuseMaximize(this);
}

void CheckedDialog::Finish(QLayout *rows, const QString &okText)
{
    // Made hidden and placed between the rows and the buttons. ShowProblem uses it, so Finish must
    // run before any problem is shown.
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("LabelProblem"));
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    PaletteColours::MarkAsError(m_problem);
    m_problem->hide();
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName(QStringLiteral("Buttons"));
    // Each dialog names its own OK button, e.g. "&Unlock" or "&Create"; Cancel keeps its standard
    // text.
    m_buttons->button(QDialogButtonBox::Ok)->setText(okText);
    m_buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ButtonOk"));
    m_buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ButtonCancel"));
    // accept is virtual, so this connection runs CheckedDialog::accept and its check, not the
    // plain close.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(rows);
    layout->addWidget(m_problem);
    layout->addWidget(m_buttons);
    // A fixed size follows the contents, so the dialog grows when a problem line appears and
    // shrinks when it goes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QLineEdit *CheckedDialog::PassphraseEdit(const char *name)
{
    // Every passphrase field is made here, before its dialog shows: from now
    // on no other process of the user's may read this one's memory.
    Sodium::KeepMemoryPrivate();
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    // No echo, no copy out of the field, no predictive input keeping the words.
    SecretFields::Conceal(edit);
    // Together these hints keep input methods from storing, predicting or capitalising what is
    // typed.
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                              | Qt::ImhNoAutoUppercase);
    // No context menu, so Paste and Copy are not offered from the mouse.
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->setMinimumWidth(260);
    return edit;
}

void CheckedDialog::ShowProblem(const QString &text)
{
    m_problem->setText(text);
    // An empty text hides the line again, so that an earlier problem does not stay once it is
    // solved.
    m_problem->setVisible(!text.isEmpty());
    m_problem->setAccessibleName(text);
    // Only a non-empty problem is announced; hiding the line says nothing.
    if (!text.isEmpty())
        Announce(m_problem);
}

void CheckedDialog::accept()
{
    // Problem is asked on every OK. The first fault found is shown and the dialog stays open; with
    // none, the problem line is hidden and the dialog closes as Accepted.
    const QString problem = Problem();
    ShowProblem(problem);
    if (problem.isEmpty())
        QDialog::accept();
}

// --- PassphraseDialog ----------------------------------------------------------

PassphraseDialog::PassphraseDialog(QWidget *parent, const QString &keyName) : CheckedDialog(parent)
{
    setObjectName(QStringLiteral("PassphraseDialog"));
    setWindowTitle(QStringLiteral("Unlock Signing Key"));
    AddHelpKey(this, IDH_SIGNING_KEY_DIALOGS);
    m_passphrase = PassphraseEdit("EditPassphrase");
    auto *rows = new QFormLayout;
    rows->addRow(caption(QStringLiteral("&Passphrase for \"%1\":").arg(keyName), m_passphrase), m_passphrase);
    Finish(rows, QStringLiteral("&Unlock"));
}

// The passphrase is returned as SecretBytes, and the field is emptied in the same step.
SecretBytes PassphraseDialog::TakePassphrase() { return ::TakePassphrase(m_passphrase); }

// The taken passphrase is dropped; what counts is that the field is left empty.
void PassphraseDialog::Clear() { ::TakePassphrase(m_passphrase); }

// --- NewKeyDialog ----------------------------------------------------------------

NewKeyDialog::NewKeyDialog(QWidget *parent, const QStringList &existing) : CheckedDialog(parent), m_existing(existing)
{
    setObjectName(QStringLiteral("NewKeyDialog"));
    setWindowTitle(QStringLiteral("New Signing Key"));
    AddHelpKey(this, IDH_SIGNING_KEY_DIALOGS);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("EditKeyName"));
    // 64 is the largest length the name rule allows, so no typed name can be too long.
    m_name->setMaxLength(64);
    m_passphrase = PassphraseEdit("EditPassphrase");
    m_repeat = PassphraseEdit("EditRepeat");
    auto *rows = new QFormLayout;
    rows->addRow(caption(QStringLiteral("Key &name:"), m_name), m_name);
    rows->addRow(caption(QStringLiteral("&Passphrase:"), m_passphrase), m_passphrase);
    rows->addRow(caption(QStringLiteral("&Repeat passphrase:"), m_repeat), m_repeat);
    auto *note = new QLabel(QStringLiteral("The private key is stored sealed under this passphrase. "
                                           "Without the passphrase nobody can sign with it, not even you."));
    note->setWordWrap(true);
    rows->addRow(note);
    Finish(rows, QStringLiteral("&Create"));
}

QString NewKeyDialog::KeyName() const { return m_name->text(); }

QString NewKeyDialog::Problem() const
{
    // The checks run in this order, and only the first one that fails is reported: the name rule,
    // a name already taken, an empty passphrase, and then a repetition that differs.
    const QString name = KeyName();
    if (!KeyStore::ValidName(name))
        return QStringLiteral("A key name is 1 to 64 letters, digits, '_', '.' or '-', and does not begin with a period.");
    // m_existing is the list of names given when the dialog was made; a key added after that is
    // not seen here.
    if (m_existing.contains(name))
        return QStringLiteral("A key named \"%1\" exists already.").arg(name);
    if (m_passphrase->text().isEmpty())
        return QStringLiteral("The passphrase must not be empty.");
    if (m_passphrase->text() != m_repeat->text())
        return QStringLiteral("The two passphrases differ.");
    return {};
}

SecretBytes NewKeyDialog::TakePassphrase()
{
    ::TakePassphrase(m_repeat);
    return ::TakePassphrase(m_passphrase);
}

// Calling TakePassphrase empties both fields; its result is dropped.
void NewKeyDialog::Clear() { TakePassphrase(); }

// --- ChangePassphraseDialog -----------------------------------------------------

ChangePassphraseDialog::ChangePassphraseDialog(QWidget *parent, const QString &keyName) : CheckedDialog(parent)
{
    setObjectName(QStringLiteral("ChangePassphraseDialog"));
    setWindowTitle(QStringLiteral("Change Passphrase: %1").arg(keyName));
    AddHelpKey(this, IDH_SIGNING_KEY_DIALOGS);
    m_old = PassphraseEdit("EditOldPassphrase");
    m_passphrase = PassphraseEdit("EditPassphrase");
    m_repeat = PassphraseEdit("EditRepeat");
    auto *rows = new QFormLayout;
    rows->addRow(caption(QStringLiteral("&Old passphrase:"), m_old), m_old);
    rows->addRow(caption(QStringLiteral("&New passphrase:"), m_passphrase), m_passphrase);
    rows->addRow(caption(QStringLiteral("&Repeat new passphrase:"), m_repeat), m_repeat);
    Finish(rows, QStringLiteral("&Change"));
}

QString ChangePassphraseDialog::Problem() const
{
    // Only the new passphrase and its repetition are checked here; an empty old passphrase passes
    // this check.
    if (m_passphrase->text().isEmpty())
        return QStringLiteral("The new passphrase must not be empty.");
    if (m_passphrase->text() != m_repeat->text())
        return QStringLiteral("The two new passphrases differ.");
    return {};
}

SecretBytes ChangePassphraseDialog::TakeOldPassphrase() { return ::TakePassphrase(m_old); }

SecretBytes ChangePassphraseDialog::TakeNewPassphrase()
{
    ::TakePassphrase(m_repeat);
    return ::TakePassphrase(m_passphrase);
}

void ChangePassphraseDialog::ShowWrongPassphrase(const QString &text)
{
    ShowProblem(text);
    // The field to type again; the next showing of the dialog puts the cursor there.
    m_old->setFocus(Qt::OtherFocusReason);
}

void ChangePassphraseDialog::Clear()
{
    // Empties all three fields: the old one first, then the new one and its repetition.
    TakeOldPassphrase();
    TakeNewPassphrase();
}

// --- IssueLicenseDialog -------------------------------------------------------

IssueLicenseDialog::IssueLicenseDialog(QWidget *parent, const QString &product, const QStringList &keyNames,
                                       const QString &lastKey)
    : CheckedDialog(parent), m_product(product)
{
    setObjectName(QStringLiteral("IssueLicenseDialog"));
    setWindowTitle(QStringLiteral("Issue License"));
    AddHelpKey(this, IDH_ISSUE_LICENSE);
    // UtcDates::Today is used for both defaults: the licence starts today and expires a year after
    // today, e.g. from 2024-03-05 to 2025-03-05.
    const QDate today = UtcDates::Today();

    m_starts = new QDateEdit(today, this);
    m_starts->setObjectName(QStringLiteral("DateStarts"));
    m_starts->setDisplayFormat(kDateFormat);
    m_starts->setCalendarPopup(true);
    m_expires = new QDateEdit(today.addYears(1), this);
    m_expires->setObjectName(QStringLiteral("DateExpires"));
    m_expires->setDisplayFormat(kDateFormat);
    m_expires->setCalendarPopup(true);
    m_never = new QCheckBox(QStringLiteral("Ne&ver"), this);
    m_never->setObjectName(QStringLiteral("CheckNever"));
    // While Never is ticked the expiry field is disabled. Terms then sends a null date, and
    // Problem skips the order check on the dates.
    connect(m_never, &QCheckBox::toggled, m_expires, &QWidget::setDisabled);
    auto *starts = new QHBoxLayout;
    starts->addWidget(m_starts);
    starts->addWidget(UtcDates::Note(m_starts, "LabelStartsUtc"));
    starts->addStretch();
    auto *expiry = new QHBoxLayout;
    expiry->addWidget(m_expires);
    expiry->addWidget(UtcDates::Note(m_expires, "LabelExpiresUtc"));
    expiry->addWidget(m_never);
    expiry->addStretch();

    m_features = new QLineEdit(this);
    m_features->setObjectName(QStringLiteral("EditFeatures"));
    m_features->setPlaceholderText(QStringLiteral("words, e.g. pro reports"));
    m_features->setToolTip(QStringLiteral("Feature words separated by blanks or commas: letters, digits, '_', '.' and '-'"));
    m_seats = new QSpinBox(this);
    m_seats->setObjectName(QStringLiteral("SpinSeats"));
    // At least one seat, so a licence can never be issued for zero seats.
    m_seats->setRange(1, 1000000);
    m_machine = new QLineEdit(this);
    m_machine->setObjectName(QStringLiteral("EditMachine"));
    m_machine->setPlaceholderText(QStringLiteral("any machine"));
    m_machine->setMinimumWidth(300);
    auto *readRequest = new QPushButton(QStringLiteral("&Read Activation Request..."), this);
    readRequest->setObjectName(QStringLiteral("ButtonReadRequest"));
    // Without this, pressing the button would make it the default, and a later Enter would open
    // the file dialog instead of pressing Issue.
    readRequest->setAutoDefault(false);
    connect(readRequest, &QPushButton::clicked, this, Application::Guarded(this, &IssueLicenseDialog::readRequestClick));
    auto *machine = new QHBoxLayout;
    machine->addWidget(m_machine);
    machine->addWidget(readRequest);

    m_key = new QComboBox(this);
    m_key->setObjectName(QStringLiteral("ComboKey"));
    m_key->addItems(keyNames);
    // The last key is selected only when it is still in the list; otherwise the combo box keeps
    // its first name.
    if (keyNames.contains(lastKey))
        m_key->setCurrentText(lastKey);
    m_address = new QCheckBox(QStringLiteral("Include &address"), this);
    m_address->setObjectName(QStringLiteral("CheckIncludeAddress"));
    m_contact = new QCheckBox(QStringLiteral("Include p&hone and e-mail"), this);
    m_contact->setObjectName(QStringLiteral("CheckIncludeContact"));

    auto *rows = new QFormLayout;
    auto *productLabel = ShownField("LabelProduct", product);
    rows->addRow(QStringLiteral("Product:"), productLabel);
    rows->addRow(caption(QStringLiteral("&Starts:"), m_starts), starts);
    rows->addRow(caption(QStringLiteral("&Expires:"), m_expires), expiry);
    rows->addRow(caption(QStringLiteral("&Features:"), m_features), m_features);
    rows->addRow(caption(QStringLiteral("Sea&ts:"), m_seats), m_seats);
    rows->addRow(caption(QStringLiteral("&Machine:"), m_machine), machine);
    rows->addRow(caption(QStringLiteral("Signing &key:"), m_key), m_key);
    rows->addRow(m_address);
    rows->addRow(m_contact);
    auto *note = new QLabel(QStringLiteral("The license carries the product, its serial number, the company and the user "
                                           "as the project was saved. The address, phone and e-mail go into it only when ticked."));
    note->setWordWrap(true);
    rows->addRow(note);
    Finish(rows, QStringLiteral("&Issue..."));
    // The first field to fill gets the focus, not the product line at the top.
    m_starts->setFocus();
}

QStringList IssueLicenseDialog::Features() const
{
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    // Splits on runs of blanks and commas and skips empty pieces, so "pro, reports" gives two
    // words and ",, " gives none.
    return m_features->text().split(separators, Qt::SkipEmptyParts);
}

LicenseTerms IssueLicenseDialog::Terms() const
{
    LicenseTerms terms;
    terms.Starts = m_starts->date();
    // A null QDate stands for "never expires"; the chosen expiry date is ignored while Never is
    // ticked.
    terms.Expires = m_never->isChecked() ? QDate() : m_expires->date();
    terms.Features = Features();
    terms.Seats = m_seats->value();
    // Trimmed here just as in Problem, so the value that was checked is the value that is sent.
    terms.Machine = m_machine->text().trimmed();
    terms.IncludeAddress = m_address->isChecked();
    terms.IncludeContact = m_contact->isChecked();
    return terms;
}

QString IssueLicenseDialog::KeyName() const { return m_key->currentText(); }

QString IssueLicenseDialog::Problem() const
{
    // Empty only when the combo box has no items, i.e. when the dialog was given no key names.
    if (KeyName().isEmpty())
        return QStringLiteral("There is no signing key to choose.");
    // The comparison is strict, so a licence that expires on the day it starts is accepted.
    if (!m_never->isChecked() && m_expires->date() < m_starts->date())
        return QStringLiteral("The license would expire before it starts.");
    for (const QString &feature : Features()) {
        if (!License::ValidFeature(feature))
            return QStringLiteral("\"%1\" is not a feature word: use 1 to 64 letters, digits, '_', '.' or '-'.").arg(feature);
    }
    const QString machine = m_machine->text().trimmed();
    // An empty machine field is not checked, and it is not an error: it means any machine.
    if (!machine.isEmpty() && !ActivationRequest::ValidFingerprint(machine))
        return QStringLiteral("The machine fingerprint is 1 to 256 printable characters without blanks.");
    return {};
}

bool IssueLicenseDialog::ReadRequest(const QString &fileName)
{
    // Load may throw; readRequestClick turns the thrown Exception into a message.
    const ActivationRequest request = ActivationRequest::Load(fileName);
    // A request for another product leaves the machine field as it was and returns false after
    // showing the error.
    if (request.Product != m_product) {
        MessageBoxes::ShowError(QStringLiteral("The activation request \"%1\" is for the product \"%2\", not for \"%3\".")
                                    .arg(ShownText::Field(QFileInfo(fileName).fileName()), ShownText::Field(request.Product),
                                         ShownText::Field(m_product)));
        return false;
    }
    m_machine->setText(request.Machine);
    return true;
}

void IssueLicenseDialog::readRequestClick()
{
    FileDialog open(FileDialog::Kind::Open);
    open.Title = QStringLiteral("Read Activation Request");
    open.Filter = QStringLiteral("Activation Requests (*.req)|*.req|Any File (*.*)|*.*");
    if (!open.Execute(this))
        return;
    try {
        // The bool result is not used here, because ReadRequest has already told the user about a
        // mismatch.
        ReadRequest(open.FileName);
    } catch (const Exception &e) {
        MessageBoxes::ShowError(e.Message());
    }
}

// --- IssuedLicensesDialog -------------------------------------------------------

IssuedLicensesDialog::IssuedLicensesDialog(QWidget *parent, const QString &projectTitle,
                                           const QVector<HistoryEntry> &entries, const LicenseHistory::ReadResult &history,
                                           const QString &proposedFileName)
    : PlacedDialog(parent, Placement::OverOwner), m_entries(entries), m_proposed(proposedFileName)
{
    setObjectName(QStringLiteral("IssuedLicensesDialog"));
    setWindowTitle(QStringLiteral("Issued Licenses: %1").arg(ShownText::Field(projectTitle)));
    AddHelpKey(this, IDH_ISSUED_LICENSES);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ListIssued"));
    m_list->setAccessibleName(QStringLiteral("Issued licenses"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Issued (UTC)"), QStringLiteral("Expires (UTC)"), QStringLiteral("License ID"),
                             QStringLiteral("Key ID"), QStringLiteral("Line")});
    for (const HistoryEntry &entry : entries) {
        auto *item = new QTreeWidgetItem(m_list);
        // Issue times are shown in UTC to the second, matching the column header.
        item->setText(0, entry.Issued.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // An invalid expiry date is listed as "never".
        item->setText(1, entry.Expires.isValid() ? dateText(entry.Expires) : QStringLiteral("never"));
        item->setText(2, ShownText::Field(entry.LicenseId));
        item->setText(3, ShownText::Field(entry.KeyId));
        // The line number refers to the history file, so it can be compared with the fault
        // messages below; it is aligned right like other numbers.
        item->setText(4, QString::number(entry.Line));
        item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    }
    m_list->setMinimumSize(640, 200);
    ContentWidth::FitColumns(m_list);
    // The first row is selected, so Save Again has an entry to act on at once.
    if (!entries.isEmpty())
        m_list->setCurrentItem(m_list->topLevelItem(0));

    auto *layout = new QVBoxLayout(this);
    if (entries.isEmpty()) {
        layout->addWidget(value("LabelEmpty", QStringLiteral("No license has been issued from this project.")));
    }
    layout->addWidget(m_list);
    // Lines that count for nothing, apart from the list, then the broken
    // links of the chain; in a field of its own that scrolls, however many.
    QStringList rejected, chain;
    QSet<int> rejectedLines;
    for (const RejectedLine &line : history.Rejected) {
        // Each rejected line is listed with its number, and its number is kept so that the chain
        // faults below can leave it out.
        rejected << QStringLiteral("line %1: %2").arg(line.Line).arg(ShownText::Field(line.Why));
        rejectedLines.insert(line.Line);
    }
    static const QRegularExpression lineNumber(QStringLiteral("^line (\\d+): "));
    for (const QString &fault : history.Faults) {
        const QRegularExpressionMatch match = lineNumber.match(fault);
        if (!match.hasMatch() || !rejectedLines.contains(match.captured(1).toInt()))
            chain << ShownText::Field(fault);
    }
    if (!rejected.isEmpty() || !chain.isEmpty()) {
        QStringList text;
        if (!rejected.isEmpty())
            text << QStringLiteral("These lines of the history of issued licenses count for nothing: they are altered, "
                                   "damaged or not signed by a key this program holds.")
                 << rejected;
        if (!chain.isEmpty()) {
            // A blank line separates the two parts only when both parts are present.
            if (!text.isEmpty())
                text << QString();
            text << QStringLiteral("The chain of the history is broken here: a line is missing, added or out of "
                                   "place. These lines' own signatures verify, so they still count.")
                 << chain;
        }
        auto *faultLabel = value("LabelFaults", text.join(QLatin1Char('\n')));
        faultLabel->setWordWrap(true);
        PaletteColours::MarkAsError(faultLabel);
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("ScrollFaults"));
        scroll->setWidget(faultLabel);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // At most about eight lines of text are shown before the area scrolls; the extra 8 pixels
        // leave room for margins.
        scroll->setMaximumHeight(fontMetrics().lineSpacing() * 8 + 8);
        layout->addWidget(scroll);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto *saveAgain = buttons->addButton(QStringLiteral("&Save Again..."), QDialogButtonBox::ActionRole);
    saveAgain->setObjectName(QStringLiteral("ButtonSaveAgain"));
    // With no entries there is nothing to save again.
    saveAgain->setEnabled(!entries.isEmpty());
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("ButtonClose"));
    connect(saveAgain, &QPushButton::clicked, this, Application::Guarded(this, &IssuedLicensesDialog::saveAgainClick));
    // Close has the rejected role, so closing ends the dialog with reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_list->setFocus();
}

void IssuedLicensesDialog::saveAgainClick()
{
    // With nothing selected, indexOfTopLevelItem gives -1, and the method returns without doing
    // anything.
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (row < 0 || row >= m_entries.size())
        return;
    FileDialog save(FileDialog::Kind::Save);
    save.Title = QStringLiteral("Save License File");
    save.Filter = QStringLiteral("License Files (*.lic)|*.lic|Any File (*.*)|*.*");
    save.DefaultExt = QStringLiteral("lic");
    // Proposed name given by the caller, e.g. the project's licence file name.
    save.FileName = m_proposed;
    if (!save.Execute(this))
        return;
    if (!MayReplace(save.FileName))
        return;
    try {
        // The entry's stored licence text is written unchanged; a failure is shown as an error and
        // the success message is skipped.
        WriteLicenseFile(save.FileName, m_entries[row].LicenseText);
    } catch (const Exception &e) {
        MessageBoxes::ShowError(e.Message());
        return;
    }
    MessageBoxes::ShowInformation(QStringLiteral("License saved to \"%1\".").arg(save.FileName));
}

// --- LicenseReportDialog ---------------------------------------------------------

QString LicenseReportDialog::VerdictSentence(const Verification &v)
{
    // Uses the window form of the report, the same form that verifyLicense passes to Check.
    return LicenseReport::VerdictText(v, LicenseReport::Form::Window);
}

LicenseReportDialog::LicenseReportDialog(QWidget *parent, const QString &fileName, const Verification &verification)
    : PlacedDialog(parent, Placement::OverOwner)
{
    setObjectName(QStringLiteral("LicenseReportDialog"));
    setWindowTitle(QStringLiteral("License File: %1").arg(ShownText::Field(QFileInfo(fileName).fileName())));
    AddHelpKey(this, IDH_LICENSE_VERDICT);

    auto *rows = new QFormLayout;
    auto *verdict = value("LabelVerdict", VerdictSentence(verification));
    // Wide enough for the title, a path and a licence id on one line each.
    verdict->setMinimumWidth(380);
    verdict->setMaximumWidth(440);
    QFont bold = verdict->font();
    bold.setBold(true);
    verdict->setFont(bold);
    rows->addRow(QStringLiteral("Verdict:"), verdict);
    // A long path is elided in the middle, so both the start and the file name stay visible.
    rows->addRow(QStringLiteral("File:"), ShownField("LabelFile", fileName, Qt::ElideMiddle));
    // What the licence says, only when its signature verified with a key the
    // program holds: anything else is what anyone could have written.
    if (LicenseReport::ShowsContent(verification)) {
        for (const LicenseReport::Line &line : LicenseReport::Description(*verification.Content, LicenseReport::Form::Window)) {
            // A Made line already holds text ready to show and gets a selectable value label.
            if (line.Made) {
                rows->addRow(line.Label, value(line.Name, line.Value));
                continue;
            }
            if (line.Parts.isEmpty()) {
                // A line without Parts shows its single Value through ShownField.
                rows->addRow(line.Label, ShownField(line.Name, line.Value));
                continue;
            }
            // Each line of the address escaped on its own, joined for the one line shown.
            QStringList shown;
            for (const QString &part : line.Parts)
                shown << ShownText::Field(part);
            // Example: parts "1 Main St" and "Springfield" become "1 Main St, Springfield", cut to
            // 420 pixels with "..." at the end when too wide.
            const QString joined = shown.join(QStringLiteral(", "));
            auto *label = ShownField(line.Name, QStringLiteral("(none)"));
            const QString elided = label->fontMetrics().elidedText(joined, Qt::ElideRight, 420);
            label->setText(elided);
            // The screen reader always gets the whole joined text, even when the label shows a
            // shortened one.
            label->setAccessibleName(joined);
            // A tooltip is added only when the text was cut; it shows line.Value, not the joined
            // parts.
            if (elided != joined)
                label->setToolTip(ShownToolTip(line.Value));
            rows->addRow(line.Label, label);
        }
    } else {
        rows->addRow(value("LabelUnverified", QStringLiteral("What the file says is not shown: its signature did not "
                                                             "verify with a key this program holds, so anyone could "
                                                             "have written it.")));
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("ButtonClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(rows);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The verdict first, so that a screen reader says it as the dialog opens;
    // Enter still closes.
    buttons->button(QDialogButtonBox::Close)->setDefault(true);
    verdict->setFocus();
}
