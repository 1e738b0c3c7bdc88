#pragma once

#include "Csv.h"
#include "FixedDialog.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// Projects from a spreadsheet: a CSV file, how to read it (delimiter,
// encoding, header), which column fills which field, a preview of the
// projects the first rows become, the folder they go to; Import makes them
// and shows the report on every row. Each control has an object name for
// tests and tools.
class CsvImportDialog : public PlacedDialog
{
    Q_OBJECT
public:
    // Rows shown in the preview.
    static constexpr int PreviewRows = 20;

    CsvImportDialog(QWidget *parent, const QString &suggestedFolder);
    // Shows the dialog; returns the project files it made.
    static QStringList Run(QWidget *parent, const QString &suggestedFolder);

    // Reads fileName as the options say (a message box says why it cannot).
    bool LoadFile(const QString &fileName);
    Csv::Mapping CurrentMapping() const;
    // Imports as the dialog stands. The work runs off the GUI thread: the
    // dialog waits, disabled, and Imported says when its report is shown.
    void Import();
    bool IsImporting() const { return m_importing; }
    const QList<Csv::RowReport> &Report() const { return m_report; }
    QStringList CreatedFiles() const;

    // Not while importing: the files being written are reported first.
    void reject() override;

signals:
    void Imported();

private:
    void imported(const QList<Csv::RowReport> &report, const QString &failure);
    void browseFile();
    void browseFolder();
    void reread();
    void headerToggled();
    void rebuildMapping(const Csv::Mapping &mapping);
    void refreshPreview();
    void updateButtons();
    Csv::ReadOptions readOptions() const;

    QLineEdit *m_file;
    QComboBox *m_delimiter;
    QComboBox *m_encoding;
    QCheckBox *m_header;
    QWidget *m_mappingArea;
    QFormLayout *m_mappingForm;
    QList<QComboBox *> m_columns;
    QTableWidget *m_preview;
    QLineEdit *m_folder;
    QLabel *m_status;
    QPlainTextEdit *m_reportView;
    QPushButton *m_import;

    QString m_loadedFile;
    Csv::Table m_table;
    QList<Csv::RowReport> m_report;
    bool m_imported = false;
    bool m_importing = false;
};
