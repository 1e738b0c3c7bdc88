// The spreadsheet import dialog, offscreen: the mapping guessed from a
// header and changed, the preview with its cut and skipped rows, the import
// and its report.
#include "Controls.h"
#include "CsvImportDialog.h"
#include "LicFile.h"
#include "FileDialogAnswer.h"
#include "ModalResponder.h"
#include "TestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

int fieldOf(const QComboBox *combo) { return combo->currentData().toInt(); }

// The preview's cell under the header text.
QTableWidgetItem *cell(QTableWidget *table, int row, const QString &header)
{
    for (int c = 0; c < table->columnCount(); ++c)
        if (table->horizontalHeaderItem(c)->text() == header)
            return table->item(row, c);
    qFatal("no column %s", qPrintable(header));
    return nullptr;
}

void choose(QComboBox *combo, int index)
{
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

const QString kLong = QStringLiteral("Ünïcode Holdings and Partners International Group Limited");

// A header of labels and names, a column no field is named by, a company too
// long, a row with a cell too many.
const QByteArray kCsv = "Company;Product;E-Mail;Notes\r\n"
                        "Acme;Widget;a@acme.example;first\r\n" +
                        kLong.toUtf8() + ";Widget;u@x.example;second\r\n"
                                         "Bad;Widget;b@x;third;extra\r\n"
                                         "M\xC3\xBCller;Widget;m@x.example;fourth\r\n";
}

class TestCsvImportDialog : public QObject
{
    Q_OBJECT

private slots:
    void guessChangePreviewImport()
    {
        QTemporaryDir work;
        const QString csv = work.filePath(QStringLiteral("licensees.csv"));
        writeFile(csv, kCsv);
        const QString into = work.filePath(QStringLiteral("projects"));
        QVERIFY(QDir().mkpath(into));
        // An existing file keeps its name; the new one gets a number, in the preview as in the import.
        writeFile(into + QStringLiteral("/Widget - Acme.lpj"), "someone else's");

        CsvImportDialog dialog(nullptr, into);
        dialog.show();
        auto *import = Control<QPushButton>(dialog, "ButtonImport");
        QVERIFY(!import->isEnabled());  // nothing read yet
        QVERIFY(dialog.LoadFile(csv));
        QVERIFY(import->isEnabled());

        // Detected, and the mapping guessed from the header.
        QCOMPARE(Control<QComboBox>(dialog, "ComboDelimiter")->itemText(0), QStringLiteral("Detected (semicolon)"));
        QCOMPARE(Control<QComboBox>(dialog, "ComboEncoding")->itemText(0), QStringLiteral("Detected (UTF-8)"));
        auto *header = Control<QCheckBox>(dialog, "CheckHeader");
        QVERIFY(header->isChecked());
        QCOMPARE(dialog.CurrentMapping(), Csv::Mapping({TLicFile::Field::CoName, TLicFile::Field::HostProductName, TLicFile::Field::UserEMail, TLicFile::Field::None}));

        // The preview: one row per record, the cut field marked, the bad row skipped.
        auto *preview = Control<QTableWidget>(dialog, "TablePreview");
        QCOMPARE(preview->rowCount(), 4);
        QCOMPARE(cell(preview, 0, "Result")->text(), QStringLiteral("new"));
        QCOMPARE(cell(preview, 0, "File")->text(), QStringLiteral("Widget - Acme (2).lpj"));
        QCOMPARE(cell(preview, 1, "Result")->text(), QStringLiteral("cut"));
        QCOMPARE(cell(preview, 1, "CoName")->text(), kLong.left(50));
        QVERIFY(cell(preview, 1, "CoName")->background() != cell(preview, 1, "UserEMail")->background());
        QVERIFY(!cell(preview, 1, "CoName")->toolTip().isEmpty());
        QVERIFY(cell(preview, 0, "CoName")->toolTip().isEmpty());
        QCOMPARE(cell(preview, 2, "Line")->text(), QStringLiteral("4"));
        QVERIFY2(cell(preview, 2, "Result")->text().startsWith(QStringLiteral("skipped: the row has 5 cells")),
                 qPrintable(cell(preview, 2, "Result")->text()));
        QCOMPARE(cell(preview, 3, "CoName")->text(), QStringLiteral("Müller"));

        // Changed by the user: the notes go to the phone field.
        auto *notes = Control<QComboBox>(dialog, "ComboColumn4");
        notes->setCurrentIndex(notes->findData(int(TLicFile::Field::UserPhone)));
        QCOMPARE(cell(preview, 0, "UserPhone")->text(), QStringLiteral("first"));

        // Read again as Windows-1252, and back: the mapping is guessed afresh.
        auto *encoding = Control<QComboBox>(dialog, "ComboEncoding");
        choose(encoding, encoding->findData(int(Csv::Encoding::Windows1252)));
        QCOMPARE(cell(preview, 3, "CoName")->text(), QStringLiteral("MÃ¼ller"));
        choose(encoding, 0);
        QCOMPARE(cell(preview, 3, "CoName")->text(), QStringLiteral("Müller"));
        notes = Control<QComboBox>(dialog, "ComboColumn4");
        QCOMPARE(fieldOf(notes), int(TLicFile::Field::None));

        // Without a header the first row is a project, the columns in the document's order.
        header->setChecked(false);
        QCOMPARE(preview->rowCount(), 5);
        QCOMPARE(cell(preview, 0, "HostProductName")->text(), QStringLiteral("Company"));
        QCOMPARE(dialog.CurrentMapping(),
                 Csv::Mapping({TLicFile::Field::HostProductName, TLicFile::Field::HostDescription, TLicFile::Field::HostSerialNumber, TLicFile::Field::CoName}));
        header->setChecked(true);
        QCOMPARE(preview->rowCount(), 4);
        notes = Control<QComboBox>(dialog, "ComboColumn4");
        notes->setCurrentIndex(notes->findData(int(TLicFile::Field::UserPhone)));

        QSignalSpy imported(&dialog, &CsvImportDialog::Imported);
        import->click();
        // Written off the GUI thread: the dialog waits, disabled, for the report.
        QVERIFY(dialog.IsImporting());
        QVERIFY(!dialog.isEnabled());
        dialog.reject();
        QVERIFY(dialog.isVisible());
        QVERIFY(imported.wait(10000));
        QVERIFY(!dialog.IsImporting());
        QVERIFY(!import->isEnabled());
        QVERIFY(!Control<QPushButton>(dialog, "ButtonBrowseCsv")->isEnabled());
        QVERIFY(!Control<QComboBox>(dialog, "ComboColumn1")->isEnabled());
        auto *report = Control<QPlainTextEdit>(dialog, "TextReport");
        QVERIFY(report->isVisible());
        const QStringList lines = report->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("Line 2: created %1/Widget - Acme (2).lpj").arg(into));
        QVERIFY2(lines[1].startsWith(QStringLiteral("Line 3: created ")) &&
                     lines[1].endsWith(QStringLiteral(", cut to 50 characters: CoName")),
                 qPrintable(lines[1]));
        QVERIFY2(lines[2].startsWith(QStringLiteral("Line 4: skipped: the row has 5 cells")), qPrintable(lines[2]));
        QCOMPARE(lines[3], QStringLiteral("Line 5: created %1/Widget - Müller.lpj").arg(into));
        QCOMPARE(Control<QLabel>(dialog, "LabelStatus")->text(),
                 QStringLiteral("3 projects created, 1 of them with fields cut; 1 rows skipped."));

        const QStringList created = dialog.CreatedFiles();
        QCOMPARE(created.size(), 3);
        TLicFile first;
        first.LoadFromFile(created[0]);
        QCOMPARE(first.CoName(), QStringLiteral("Acme"));
        QCOMPARE(first.UserPhone(), QStringLiteral("first"));
        QCOMPARE(first.UserEMail(), QStringLiteral("a@acme.example"));
        TLicFile second;
        second.LoadFromFile(created[1]);
        QCOMPARE(second.CoName(), kLong.left(50));
        QCOMPARE(QDir(into).entryList(QDir::Files).size(), 4);
        QFile old(into + QStringLiteral("/Widget - Acme.lpj"));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("someone else's"));
    }

    // The browse buttons: the file from an open dialog, the folder from a
    // dialog that offers folders only.
    void browse()
    {
        QTemporaryDir work;
        const QString csv = work.filePath(QStringLiteral("list.csv"));
        writeFile(csv, "Product,Company\r\nWidget,Acme\r\n");
        const QString target = work.filePath(QStringLiteral("target"));
        QVERIFY(QDir().mkpath(target));
        CsvImportDialog dialog(nullptr, work.path());
        dialog.show();

        ModalResponder responder;
        int fileMode = -1, folderMode = -1;
        const auto answer = [](const QString &path, int *mode) {
            return [=](QWidget *w) {
                auto *files = qobject_cast<QFileDialog *>(w);
                if (!files) {
                    w->close();
                    return;
                }
                *mode = int(files->fileMode());
                ChooseInFileDialog(*files, path);
            };
        };
        responder.Then(answer(csv, &fileMode));
        Control<QPushButton>(dialog, "ButtonBrowseCsv")->click();
        QCOMPARE(fileMode, int(QFileDialog::AnyFile));
        QCOMPARE(Control<QLineEdit>(dialog, "EditCsvFile")->text(), csv);
        QCOMPARE(dialog.CurrentMapping(), Csv::Mapping({TLicFile::Field::HostProductName, TLicFile::Field::CoName}));

        responder.Then(answer(target, &folderMode));
        Control<QPushButton>(dialog, "ButtonBrowseFolder")->click();
        QCOMPARE(folderMode, int(QFileDialog::Directory));
        QCOMPARE(Control<QLineEdit>(dialog, "EditFolder")->text(), target);
        QCOMPARE(responder.Pending(), 0);
    }

    // A file that cannot be read says why, and nothing can be imported;
    // Run hands back no files when the dialog is closed.
    void unreadableFileAndRun()
    {
        QTemporaryDir work;
        CsvImportDialog dialog(nullptr, work.path());
        ModalResponder responder;
        responder.ThenPress(QMessageBox::Ok);
        QVERIFY(!dialog.LoadFile(work.filePath(QStringLiteral("missing.csv"))));
        QCOMPARE(responder.Texts.size(), 1);
        QVERIFY2(responder.Texts[0].contains(QLatin1String("missing.csv")), qPrintable(responder.Texts[0]));
        QVERIFY(!Control<QPushButton>(dialog, "ButtonImport")->isEnabled());
        QCOMPARE(Control<QTableWidget>(dialog, "TablePreview")->rowCount(), 0);

        responder.Then([](QWidget *w) { Control<QPushButton>(*w, "ButtonClose")->click(); });
        QCOMPARE(CsvImportDialog::Run(nullptr, work.path()), QStringList());
        QCOMPARE(responder.Pending(), 0);
    }
};

BRIMVALE_TEST_MAIN(TestCsvImportDialog)
#include "tst_csv_import_dialog.moc"
