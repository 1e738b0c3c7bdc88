/*
 * Runs a CSV import in one dialog. LoadFile reads the file into m_table with the chosen delimiter
 * and encoding, guesses the header and the column-to-field mapping, and rebuildMapping makes one
 * combo per column. Each change of a combo, the header box or the folder makes Csv::Plan plan the
 * first PreviewRows rows again and redraws the preview and status line. Import hands copies of the
 * table, mapping, header flag and folder to a task run through Aside::Run. Its outcome comes back
 * to imported, which shows the report and freezes the inputs. An empty m_loadedFile means no file
 * is loaded; m_importing and m_imported gate Import and Close.
 */
#include "CsvImportDialog.h"

#include "Aside.h"

#include "Exception.h"
#include "FileDialogs.h"
#include "MessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

namespace {
// The preview's columns before the ten fields.
enum PreviewColumn { PreviewLine, PreviewResult, PreviewFile, PreviewFields };

// Background of a preview field cell whose value is cut; kSkippedColour marks every cell of a row
// that will be skipped.
const QColor kCutColour(255, 236, 179);
const QColor kSkippedColour(240, 240, 240);

// Names the delimiter the reader found, for the "Detected (...)" item; any delimiter other than
// semicolon or tab is named comma.
QString delimiterName(QChar delimiter)
{
    if (delimiter == QLatin1Char(';'))
        return QStringLiteral("semicolon");
    if (delimiter == QLatin1Char('\t'))
        return QStringLiteral("tab");
    return QStringLiteral("comma");
}

// Any encoding other than Windows1252 is named UTF-8.
QString encodingName(Csv::Encoding encoding)
{
    return encoding == Csv::Encoding::Windows1252 ? QStringLiteral("Windows-1252") : QStringLiteral("UTF-8");
}

// "Column 2 (E-mail)": the column's number and, when there is one, its header.
QString columnLabel(int column, const QString &header)
{
    // Columns are numbered from 1 for the user, so column 0 reads "Column 1".
    QString text = QStringLiteral("Column %1").arg(column + 1);
    // simplified collapses runs of whitespace and line breaks, so a header of only spaces counts
    // as none. A shown header over 30 characters keeps 29 and an ellipsis: a 40-character header
    // shows its first 29 characters, then "…".
    const QString shown = header.simplified();
    if (!shown.isEmpty())
        text += QStringLiteral(" (%1)").arg(shown.size() > 30 ? shown.left(29) + QChar(0x2026) : shown);
    return text + QLatin1Char(':');
}

QString reportLine(const Csv::RowReport &report)
{
    const QString line = QStringLiteral("Line %1: ").arg(report.Row);
    switch (report.What) {
    case Csv::RowReport::Created:
        return line + QStringLiteral("created %1").arg(QDir::toNativeSeparators(report.File));
    case Csv::RowReport::Cut:
        return line + QStringLiteral("created %1, %2").arg(QDir::toNativeSeparators(report.File), report.Reason);
    // Skipped falls through to the return below, so every value of What yields a line.
    case Csv::RowReport::Skipped:
        break;
    }
    return line + QStringLiteral("skipped: %1").arg(report.Reason);
}
}

// Builds and wires every control. Import starts disabled because no file is loaded yet.
CsvImportDialog::CsvImportDialog(QWidget *parent, const QString &suggestedFolder)
    : PlacedDialog(parent, Placement::OverOwner)
{
    setObjectName(QStringLiteral("CsvImportDialog"));
    setWindowTitle(QStringLiteral("Import Projects from a Spreadsheet"));

    auto *layout = new QVBoxLayout(this);

    // The file and how to read it.
    auto *source = new QGroupBox(QStringLiteral("Spreadsheet (CSV)"), this);
    auto *sourceGrid = new QGridLayout(source);
    m_file = new QLineEdit(source);
    m_file->setObjectName(QStringLiteral("EditCsvFile"));
    auto *browseFile = new QPushButton(QStringLiteral("&Browse..."), source);
    browseFile->setObjectName(QStringLiteral("ButtonBrowseCsv"));
    auto *fileLabel = new QLabel(QStringLiteral("&File:"), source);
    fileLabel->setBuddy(m_file);
    sourceGrid->addWidget(fileLabel, 0, 0);
    sourceGrid->addWidget(m_file, 0, 1, 1, 3);
    sourceGrid->addWidget(browseFile, 0, 4);

    m_delimiter = new QComboBox(source);
    m_delimiter->setObjectName(QStringLiteral("ComboDelimiter"));
    // The Detected item carries no data, which readOptions turns into "no delimiter given";
    // LoadFile renames it to show what was found.
    m_delimiter->addItem(QStringLiteral("Detected"), QVariant());
    m_delimiter->addItem(QStringLiteral("Comma"), QVariant(QChar(QLatin1Char(','))));
    m_delimiter->addItem(QStringLiteral("Semicolon"), QVariant(QChar(QLatin1Char(';'))));
    m_delimiter->addItem(QStringLiteral("Tab"), QVariant(QChar(QLatin1Char('\t'))));
    auto *delimiterLabel = new QLabel(QStringLiteral("&Delimiter:"), source);
    delimiterLabel->setBuddy(m_delimiter);
    m_encoding = new QComboBox(source);
    m_encoding->setObjectName(QStringLiteral("ComboEncoding"));
    // Encodings are stored as int data and cast back to Csv::Encoding in readOptions.
    m_encoding->addItem(QStringLiteral("Detected"), int(Csv::Encoding::Detect));
    m_encoding->addItem(QStringLiteral("UTF-8"), int(Csv::Encoding::Utf8));
    m_encoding->addItem(QStringLiteral("Windows-1252"), int(Csv::Encoding::Windows1252));
    auto *encodingLabel = new QLabel(QStringLiteral("&Encoding:"), source);
    encodingLabel->setBuddy(m_encoding);
    m_header = new QCheckBox(QStringLiteral("First row is a &header"), source);
    m_header->setObjectName(QStringLiteral("CheckHeader"));
    sourceGrid->addWidget(delimiterLabel, 1, 0);
    sourceGrid->addWidget(m_delimiter, 1, 1);
    sourceGrid->addWidget(encodingLabel, 1, 2);
    sourceGrid->addWidget(m_encoding, 1, 3);
    sourceGrid->addWidget(m_header, 2, 1, 1, 3);
    sourceGrid->setColumnStretch(1, 1);
    sourceGrid->setColumnStretch(3, 1);
    layout->addWidget(source);

    // Which column fills which field.
    auto *mapping = new QGroupBox(QStringLiteral("Columns"), this);
    auto *mappingLayout = new QVBoxLayout(mapping);
    auto *scroll = new QScrollArea(mapping);
    scroll->setObjectName(QStringLiteral("ScrollColumns"));
    scroll->setWidgetResizable(true);
    // The column rows live in a widget inside a scroll area, so a file with many columns does not
    // stretch the dialog.
    m_mappingArea = new QWidget(scroll);
    m_mappingForm = new QFormLayout(m_mappingArea);
    scroll->setWidget(m_mappingArea);
    scroll->setMinimumHeight(120);
    mappingLayout->addWidget(scroll);
    layout->addWidget(mapping);

    // The projects the first rows become.
    auto *previewBox = new QGroupBox(QStringLiteral("Preview"), this);
    auto *previewLayout = new QVBoxLayout(previewBox);
    m_preview = new QTableWidget(previewBox);
    m_preview->setObjectName(QStringLiteral("TablePreview"));
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->verticalHeader()->hide();
    QStringList headers{QStringLiteral("Line"), QStringLiteral("Result"), QStringLiteral("File")};
    // The labels follow PreviewColumn: three fixed columns, then one per field in field order.
    for (int f = 0; f < TLicFile::Field::Count; ++f)
        headers << TLicFile::FieldName(f);
    m_preview->setColumnCount(int(headers.size()));
    m_preview->setHorizontalHeaderLabels(headers);
    previewLayout->addWidget(m_preview);
    layout->addWidget(previewBox, 1);

    // Where the projects go.
    auto *target = new QHBoxLayout;
    auto *folderLabel = new QLabel(QStringLiteral("&Into folder:"), this);
    m_folder = new QLineEdit(QDir::toNativeSeparators(suggestedFolder), this);
    m_folder->setObjectName(QStringLiteral("EditFolder"));
    folderLabel->setBuddy(m_folder);
    auto *browseFolder = new QPushButton(QStringLiteral("B&rowse..."), this);
    browseFolder->setObjectName(QStringLiteral("ButtonBrowseFolder"));
    target->addWidget(folderLabel);
    target->addWidget(m_folder, 1);
    target->addWidget(browseFolder);
    layout->addLayout(target);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LabelStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    m_reportView = new QPlainTextEdit(this);
    m_reportView->setObjectName(QStringLiteral("TextReport"));
    m_reportView->setReadOnly(true);
    // Stays hidden until an import succeeds.
    m_reportView->hide();
    layout->addWidget(m_reportView, 1);

    auto *buttons = new QDialogButtonBox(this);
    m_import = buttons->addButton(QStringLiteral("&Import"), QDialogButtonBox::AcceptRole);
    m_import->setObjectName(QStringLiteral("ButtonImport"));
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("ButtonClose"));
    layout->addWidget(buttons);

    connect(browseFile, &QPushButton::clicked, this, &CsvImportDialog::browseFile);
    connect(browseFolder, &QPushButton::clicked, this, &CsvImportDialog::browseFolder);
    // Reloads only when the typed name differs from the loaded one. Leaving the field unchanged
    // therefore keeps the user's column choices.
    connect(m_file, &QLineEdit::editingFinished, this, [this] {
        if (m_file->text() != QDir::toNativeSeparators(m_loadedFile))
            LoadFile(QDir::fromNativeSeparators(m_file->text()));
    });
    // A new delimiter or encoding re-reads the whole file, which guesses the header and mapping
    // again and discards the user's column choices.
    connect(m_delimiter, &QComboBox::activated, this, &CsvImportDialog::reread);
    connect(m_encoding, &QComboBox::activated, this, &CsvImportDialog::reread);
    // LoadFile blocks this signal while it sets the guessed header, so only the user's toggling
    // rebuilds the mapping here.
    connect(m_header, &QCheckBox::toggled, this, &CsvImportDialog::headerToggled);
    // The folder goes into Csv::Plan, so the preview's file names follow each keystroke, and
    // Import depends on a non-blank folder.
    connect(m_folder, &QLineEdit::textChanged, this, [this] {
        refreshPreview();
        updateButtons();
    });
    connect(m_import, &QPushButton::clicked, this, &CsvImportDialog::Import);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    resize(760, 620);
    updateButtons();
}

// exec blocks until the dialog closes. Only a successful import fills the report, so otherwise the
// list is empty.
QStringList CsvImportDialog::Run(QWidget *parent, const QString &suggestedFolder)
{
    CsvImportDialog dialog(parent, suggestedFolder);
    dialog.exec();
    return dialog.CreatedFiles();
}

// Without data the delimiter keeps ReadOptions' default; the encoding is always taken from its
// combo.
Csv::ReadOptions CsvImportDialog::readOptions() const
{
    Csv::ReadOptions options;
    const QVariant delimiter = m_delimiter->currentData();
    if (delimiter.isValid())
        options.Delimiter = delimiter.value<QChar>();
    options.Encoding = Csv::Encoding(m_encoding->currentData().toInt());
    return options;
}

// The name is shown first, so the field names the file tried even when reading fails. On any
// exception the dialog returns to its no-file state: empty table, no column rows, nothing loaded.
// On success it records the file, shows what was detected and rebuilds the columns from the
// guessed mapping.
bool CsvImportDialog::LoadFile(const QString &fileName)
{
    m_file->setText(QDir::toNativeSeparators(fileName));
    try {
        m_table = Csv::ReadFile(fileName, readOptions());
    } catch (...) {
        m_loadedFile.clear();
        m_table = Csv::Table();
        rebuildMapping({});
        MessageBoxes::ShowError(MessageOf(std::current_exception()));
        return false;
    }
    m_loadedFile = fileName;
    m_delimiter->setItemText(0, QStringLiteral("Detected (%1)").arg(delimiterName(m_table.Delimiter)));
    m_encoding->setItemText(0, QStringLiteral("Detected (%1)").arg(encodingName(m_table.Encoding)));
    bool isHeader = false;
    // Rows.value(0) yields an empty row for an empty table, so guessing still runs on a file
    // without rows.
    const Csv::Mapping mapping = Csv::GuessMapping(m_table.Rows.value(0), &isHeader);
    {
        // Blocked so that setting the guess does not reach headerToggled, which would replace the
        // guessed mapping.
        const QSignalBlocker quiet(m_header);
        m_header->setChecked(isHeader);
    }
    rebuildMapping(mapping);
    return true;
}

void CsvImportDialog::reread()
{
    if (!m_loadedFile.isEmpty())
        LoadFile(m_loadedFile);
}

void CsvImportDialog::headerToggled()
{
    // With a header its names say which field each column fills; without
    // one the columns are taken in the document's order.
    Csv::Mapping mapping;
    if (m_header->isChecked()) {
        mapping = Csv::GuessMapping(m_table.Rows.value(0), nullptr);
    } else {
        mapping.resize(m_table.Rows.value(0).size());
        // Column c fills field c, and columns past the last field are not imported. With 12
        // columns and ten fields, columns 11 and 12 map to None.
        for (int c = 0; c < mapping.size(); ++c)
            mapping[c] = c < TLicFile::Field::Count ? c : TLicFile::Field::None;
    }
    rebuildMapping(mapping);
}

// removeRow deletes each old row's label and combo before the new ones are made. The number of
// combos, not the table's width, decides how many entries CurrentMapping returns.
void CsvImportDialog::rebuildMapping(const Csv::Mapping &mapping)
{
    while (m_mappingForm->rowCount() > 0)
        m_mappingForm->removeRow(0);
    m_columns.clear();
    const QStringList first = m_table.Rows.value(0);
    for (int c = 0; c < mapping.size(); ++c) {
        auto *combo = new QComboBox(m_mappingArea);
        combo->setObjectName(QStringLiteral("ComboColumn%1").arg(c + 1));
        combo->addItem(QStringLiteral("(not imported)"), int(TLicFile::Field::None));
        for (int f = 0; f < TLicFile::Field::Count; ++f)
            combo->addItem(TLicFile::FieldName(f), f);
        combo->setCurrentIndex(combo->findData(mapping[c]));
        connect(combo, &QComboBox::currentIndexChanged, this, &CsvImportDialog::refreshPreview);
        // Header names appear beside the columns only while the first row is taken as a header.
        m_mappingForm->addRow(columnLabel(c, m_header->isChecked() ? first.value(c) : QString()), combo);
        m_columns << combo;
    }
    refreshPreview();
    updateButtons();
}

// Reads the combos back, one entry per column, each a field index or TLicFile::Field::None as
// stored in the item data.
Csv::Mapping CsvImportDialog::CurrentMapping() const
{
    Csv::Mapping mapping(m_columns.size(), TLicFile::Field::None);
    for (int c = 0; c < m_columns.size(); ++c)
        mapping[c] = m_columns[c]->currentData().toInt();
    return mapping;
}

// Redraws the preview and status line from a fresh plan of at most PreviewRows rows into the typed
// folder. With no file loaded the plan is empty, so the table loses all its rows.
void CsvImportDialog::refreshPreview()
{
    const QString folder = QDir::fromNativeSeparators(m_folder->text());
    const QList<Csv::PlannedRow> planned =
        m_loadedFile.isEmpty() ? QList<Csv::PlannedRow>()
                               : Csv::Plan(m_table, CurrentMapping(), m_header->isChecked(), folder, PreviewRows);
    // Caps the table at PreviewRows even if Plan returns more.
    const int rows = std::min<int>(int(planned.size()), PreviewRows);
    m_preview->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        const Csv::PlannedRow &plan = planned[r];
        const Csv::RowReport &report = plan.Report;
        // Gives every cell of a skipped row the grey background. It returns the item so callers
        // can add a tooltip or colour.
        const auto set = [&](int column, const QString &text) {
            auto *item = new QTableWidgetItem(text);
            if (report.What == Csv::RowReport::Skipped)
                item->setBackground(kSkippedColour);
            m_preview->setItem(r, column, item);
            return item;
        };
        set(PreviewLine, QString::number(report.Row));
        switch (report.What) {
        case Csv::RowReport::Created: set(PreviewResult, QStringLiteral("new")); break;
        case Csv::RowReport::Cut: set(PreviewResult, QStringLiteral("cut"))->setToolTip(report.Reason); break;
        case Csv::RowReport::Skipped:
            set(PreviewResult, QStringLiteral("skipped: %1").arg(report.Reason))->setToolTip(report.Reason);
            break;
        }
        set(PreviewFile, report.File.isEmpty() ? QString() : QFileInfo(report.File).fileName());
        // The cut fields, by the names the report gives them.
        const QString cutList = report.What == Csv::RowReport::Cut ? report.Reason.section(QStringLiteral(": "), 1) : QString();
        const QStringList cut = cutList.split(QStringLiteral(", "), Qt::SkipEmptyParts);
        for (int f = 0; f < TLicFile::Field::Count; ++f) {
            QTableWidgetItem *item = set(PreviewFields + f, plan.Project.FieldValue(f));
            if (cut.contains(TLicFile::FieldName(f))) {
                item->setBackground(kCutColour);
                item->setToolTip(QStringLiteral("Cut to %1 characters").arg(TLicFile::ShortFieldLength));
            }
        }
    }
    // All rows, minus one when a header is used and there is a row, plus the rows the reader put
    // in Errors. For example, 51 rows with a header and 2 errors give 52.
    const int records = int(m_table.Rows.size()) - (m_header->isChecked() && !m_table.Rows.isEmpty() ? 1 : 0)
                        + int(m_table.Errors.size());
    // After an import the status keeps its summary, so it is not replaced here.
    if (m_loadedFile.isEmpty())
        m_status->setText(QStringLiteral("Choose a CSV file."));
    else if (!m_imported)
        m_status->setText(records > rows ? QStringLiteral("%1 rows; the first %2 are shown.").arg(records).arg(rows)
                                         : QStringLiteral("%1 rows.").arg(records));
}

// Import is possible once per dialog. It is never offered after a success, and only with a loaded
// file, at least one column and a non-blank folder.
void CsvImportDialog::updateButtons()
{
    m_import->setEnabled(!m_imported && !m_loadedFile.isEmpty() && !m_columns.isEmpty()
                         && !m_folder->text().trimmed().isEmpty());
}

// Opens at the loaded file, if any; a chosen file is loaded at once with the current read options.
void CsvImportDialog::browseFile()
{
    FileDialog dialog(FileDialog::Kind::Open);
    dialog.Title = QStringLiteral("Import Projects from a Spreadsheet");
    dialog.Filter = QStringLiteral("CSV Files (*.csv; *.txt)|*.csv;*.txt|All Files (*.*)|*.*");
    dialog.FileName = m_loadedFile;
    if (dialog.Execute(this))
        LoadFile(dialog.FileName);
}

// Starts at the typed folder; a chosen folder replaces the text, which refreshes the preview.
void CsvImportDialog::browseFolder()
{
    FileDialog dialog(FileDialog::Kind::Folder);
    dialog.Title = QStringLiteral("Folder for the Projects");
    dialog.FileName = QDir::fromNativeSeparators(m_folder->text());
    if (dialog.Execute(this))
        m_folder->setText(QDir::toNativeSeparators(dialog.FileName));
}

// The folder is checked before anything starts, so a missing or read-only folder costs only a
// message and leaves the dialog as it was.
void CsvImportDialog::Import()
{
    // Clicks during or after an import do nothing.
    if (m_imported || m_importing || m_loadedFile.isEmpty())
        return;
    const QString folder = QDir::fromNativeSeparators(m_folder->text().trimmed());
    const QFileInfo info(folder);
    if (!info.isDir()) {
        MessageBoxes::ShowError(QStringLiteral("The folder \"%1\" does not exist.").arg(m_folder->text()));
        return;
    }
    if (!info.isWritable()) {
        MessageBoxes::ShowError(QStringLiteral("The folder \"%1\" is read-only.").arg(m_folder->text()));
        return;
    }

    // The files are written off the GUI thread; the dialog waits, still
    // drawn, and shows the report when they are.
    struct Outcome
    {
        QList<Csv::RowReport> Report;
        QString Failure;
    };
    m_importing = true;
    m_status->setText(QStringLiteral("Importing..."));
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The task captures copies of the table, mapping, header flag and folder, so it never reads
    // the dialog's members while the user's thread runs.
    Aside::Run(
        QThreadPool::globalInstance(), this,
        [table = m_table, mapping = CurrentMapping(), hasHeader = m_header->isChecked(), folder] {
            Outcome outcome;
            try {
                outcome.Report = Csv::Import(table, mapping, hasHeader, folder);
            } catch (...) {
                outcome.Failure = MessageOf(std::current_exception());
            }
            return outcome;
        },
        [this](const Outcome &outcome) { imported(outcome.Report, outcome.Failure); });
}

// Undoes Import's waiting state first. A failure leaves m_imported false, so the inputs stay open
// and Import can be tried again. Imported is still emitted so anything waiting learns the work has
// ended.
void CsvImportDialog::imported(const QList<Csv::RowReport> &report, const QString &failure)
{
    m_importing = false;
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    if (!failure.isEmpty()) {
        m_status->setText(QString());
        MessageBoxes::ShowError(failure);
        emit Imported();
        return;
    }

    m_imported = true;
    m_report = report;
    int created = 0, cut = 0, skipped = 0;
    QStringList lines;
    // Created and Cut rows both made a file, so the summary counts their sum. With 8 created, 2
    // cut and 3 skipped it reads "10 projects created, 2 of them with fields cut; 3 rows skipped".
    for (const Csv::RowReport &row : std::as_const(m_report)) {
        created += row.What == Csv::RowReport::Created;
        cut += row.What == Csv::RowReport::Cut;
        skipped += row.What == Csv::RowReport::Skipped;
        lines << reportLine(row);
    }
    m_status->setText(QStringLiteral("%1 projects created, %2 of them with fields cut; %3 rows skipped.")
                          .arg(created + cut)
                          .arg(cut)
                          .arg(skipped));
    m_reportView->setPlainText(lines.join(QLatin1Char('\n')));
    m_reportView->show();
    // What was imported stays as it was shown.
    for (QWidget *input : std::initializer_list<QWidget *>{m_file, m_delimiter, m_encoding, m_header, m_mappingArea,
                                                          m_folder})
        input->setEnabled(false);
    // The browse buttons are not members, so they are found by the object names the constructor
    // gave them.
    for (const char *name : {"ButtonBrowseCsv", "ButtonBrowseFolder"})
        if (auto *button = findChild<QPushButton *>(QLatin1String(name)))
            button->setEnabled(false);
    // m_imported is now true, so this disables Import for good.
    updateButtons();
    emit Imported();
}

// Close, Escape and the close box are ignored while m_importing is set, so the dialog stays open
// until imported has reported the files written.
void CsvImportDialog::reject()
{
    if (!m_importing)
        QDialog::reject();
}

// Created and Cut rows each name a file made. The list is empty until an import succeeds, since
// only then is m_report filled.
QStringList CsvImportDialog::CreatedFiles() const
{
    QStringList files;
    for (const Csv::RowReport &row : m_report)
        if (row.What != Csv::RowReport::Skipped)
            files << row.File;
    return files;
}
