#pragma once

#include "FixedDialog.h"
#include "License.h"
#include "LicenseHistory.h"
#include "SigningKey.h"

#include <QDialog>
#include <QVector>

class QCheckBox;
class QDateEdit;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QComboBox;
class QSpinBox;
class QTreeWidget;

// The Licenses menu's dialogs. They are plain forms built in code, made when
// their command runs; each control has an object name for tests and tools.

// A dialog with a line for what is wrong with the input: accept() runs
// Problem() and stays open while it finds one.
class CheckedDialog : public PlacedDialog
{
    Q_OBJECT
public:
    explicit CheckedDialog(QWidget *parent);
    void ShowProblem(const QString &text);
    // After a wrong passphrase: says so; a dialog with several passphrase
    // fields also goes back to the one that was wrong.
    virtual void ShowWrongPassphrase(const QString &text) { ShowProblem(text); }
    void accept() override;

protected:
    // What keeps the dialog from closing with OK; empty when nothing does.
    virtual QString Problem() const { return {}; }
    // Lays out rows above the problem line and the OK/Cancel buttons.
    void Finish(QLayout *rows, const QString &okText);
    QLineEdit *PassphraseEdit(const char *name);

    QLabel *m_problem = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

// Asks for the passphrase of one key.
class PassphraseDialog : public CheckedDialog
{
    Q_OBJECT
public:
    PassphraseDialog(QWidget *parent, const QString &keyName);
    SecretBytes TakePassphrase();
    void Clear();

private:
    QLineEdit *m_passphrase;
};

// A new key's name and its passphrase, typed twice.
class NewKeyDialog : public CheckedDialog
{
    Q_OBJECT
public:
    NewKeyDialog(QWidget *parent, const QStringList &existing);
    QString KeyName() const;
    SecretBytes TakePassphrase();
    void Clear();

protected:
    QString Problem() const override;

private:
    QStringList m_existing;
    QLineEdit *m_name;
    QLineEdit *m_passphrase;
    QLineEdit *m_repeat;
};

// The old passphrase of a key and the new one, typed twice.
class ChangePassphraseDialog : public CheckedDialog
{
    Q_OBJECT
public:
    ChangePassphraseDialog(QWidget *parent, const QString &keyName);
    SecretBytes TakeOldPassphrase();
    SecretBytes TakeNewPassphrase();
    // After a wrong old passphrase: says so and goes back to the old passphrase's field.
    void ShowWrongPassphrase(const QString &text) override;
    void Clear();

protected:
    QString Problem() const override;

private:
    QLineEdit *m_old;
    QLineEdit *m_passphrase;
    QLineEdit *m_repeat;
};

// The terms of a licence to issue from one project, and the key that signs it.
class IssueLicenseDialog : public CheckedDialog
{
    Q_OBJECT
public:
    // product: the project's product, which an activation request must name.
    IssueLicenseDialog(QWidget *parent, const QString &product, const QStringList &keyNames, const QString &lastKey);
    LicenseTerms Terms() const;
    QString KeyName() const;
    // The feature words typed, split at blanks and commas.
    QStringList Features() const;
    // Reads an activation request and takes its machine; false when it is for another product.
    bool ReadRequest(const QString &fileName);

protected:
    QString Problem() const override;

private:
    void readRequestClick();

    QString m_product;
    QDateEdit *m_starts;
    QDateEdit *m_expires;
    QCheckBox *m_never;
    QLineEdit *m_features;
    QSpinBox *m_seats;
    QLineEdit *m_machine;
    QComboBox *m_key;
    QCheckBox *m_address;
    QCheckBox *m_contact;
};

// The licences issued from one project, newest first, and the history's faults.
class IssuedLicensesDialog : public PlacedDialog
{
    Q_OBJECT
public:
    // entries: the project's licences (lines that verified); history: the
    // whole history as read, whose rejected lines and broken links are shown
    // apart, by line number.
    IssuedLicensesDialog(QWidget *parent, const QString &projectTitle, const QVector<HistoryEntry> &entries,
                         const LicenseHistory::ReadResult &history, const QString &proposedFileName);

private:
    void saveAgainClick();

    QVector<HistoryEntry> m_entries;
    QString m_proposed;
    QTreeWidget *m_list;
};

// What a licence file says and the verdict on it.
class LicenseReportDialog : public PlacedDialog
{
    Q_OBJECT
public:
    LicenseReportDialog(QWidget *parent, const QString &fileName, const Verification &verification);
    // The verdict in a sentence, as the dialog shows it (LicenseReport words it).
    static QString VerdictSentence(const Verification &verification);
};
