// This test program carries no version resource: the About box reports the
// failure in the standard error box and opens all the same.
#include "AboutDlg.h"
#include "Application.h"
#include "ModalResponder.h"
#include "Resources.h"
#include "Controls.h"
#include "TestMain.h"
#include "ui_AboutDlg.h"

class TestAboutWithoutVersion : public QObject
{
    Q_OBJECT

private slots:
    void theBoxOpensAfterTheError()
    {
        Application::SetTitle(QStringLiteral("Brimvale License Manager"));
        // The next three checks confirm that this program embeds no resources at all, so the About
        // box's version lookup is bound to fail.
        QVERIFY(Resources::Embedded().isEmpty());
        QVERIFY(Resources::LoadString(1701).isEmpty());
        QVERIFY(Resources::LoadBitmap(QStringLiteral("TIPBMP")).isNull());

        TFormAbout about;
        ModalResponder responder;
        // The responder's steps are queued in the order the windows appear: the error box comes
        // first and is answered with Ok, then the About box itself is inspected and rejected.
        responder.ThenPress(QMessageBox::Ok);
        bool aboutOpened = false;
        QString versionShown;
        responder.Then([&](QWidget *w) {
            aboutOpened = w == &about;
            versionShown = Control<QLabel>(about, "LabelVersion")->text();
            qobject_cast<QDialog *>(w)->reject();
        });
        about.exec();
        QCOMPARE(responder.Texts, QStringList({"System Error.  Code: 1813.\r\nThe file has no version information."}));
        QCOMPARE(responder.Icons.value(0), QMessageBox::Critical);
        QVERIFY(aboutOpened);
        // Because the lookup failed, the version label keeps its design-time text, which is its
        // own object name.
        QCOMPARE(versionShown, QStringLiteral("LabelVersion"));
        QCOMPARE(Control<QLabel>(about, "LabelCopyright")->text(), QStringLiteral("LabelCopyright"));
    }
};

BRIMVALE_TEST_MAIN(TestAboutWithoutVersion)
#include "tst_about_without_version.moc"
