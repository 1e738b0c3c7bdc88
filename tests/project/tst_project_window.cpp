#include "ProjectProperties.h"
#include "TestMain.h"
#include "ui_ProjectProperties.h"

#include <QRegularExpression>
#include <QTabWidget>

class TestProjectWindow : public QObject
{
    Q_OBJECT

    QList<QLineEdit *> edits(TFormProjectProperties &w)
    {
        return {w.ui->EditProductName, w.ui->EditDescription, w.ui->EditTextSN, w.ui->EditCoName,
                w.ui->EditUserName, w.ui->EditUserAddress1, w.ui->EditUserAddress2, w.ui->EditUserAddress3,
                w.ui->EditUserPhone, w.ui->EditUserEMail};
    }

private slots:
    void aNewWindow()
    {
        QWidget owner;
        TFormProjectProperties w(&owner);
        QCOMPARE(w.Owner(), &owner);
        QCOMPARE(w.windowTitle(), QStringLiteral("License File Properties"));
        QCOMPARE(w.ProjectFileName, QString());
        QVERIFY(!w.Dirty);
        QCOMPARE(w.ui->PageControlPropertiesTabs->currentWidget(), w.ui->TabSheetGeneral);
        QCOMPARE(w.ui->PageControlPropertiesTabs->tabText(0), QStringLiteral("General"));
        QCOMPARE(w.ui->PageControlPropertiesTabs->size(), QSize(648, 467));
        QVERIFY(w.ui->ButtonBack->isEnabled() && w.ui->ButtonNext->isEnabled());
        for (QLineEdit *e : edits(w)) {
            QCOMPARE(e->text(), QString());
            QVERIFY(e->maxLength() > 1 << 24);  // no length limit
        }
        QCOMPARE(w.ui->ButtonBack->text(), QStringLiteral("<< Back"));
        QCOMPARE(w.ui->ButtonNext->text(), QStringLiteral("Next >>"));
        QCOMPARE(w.ui->BitBtnAbortChanges->text(), QStringLiteral("Abort Changes"));
        QCOMPARE(w.ui->BitBtnSave->text(), QStringLiteral("&Save License"));
        QCOMPARE(w.ui->ButtonPropertiesHelp->text(), QStringLiteral("&Help"));
        QVERIFY(!w.ui->BitBtnAbortChanges->icon().isNull() && !w.ui->BitBtnSave->icon().isNull());
        const int buttonTops[] = {w.ui->ButtonBack->y(), w.ui->ButtonNext->y(), w.ui->BitBtnAbortChanges->y(),
                                  w.ui->BitBtnSave->y(), w.ui->ButtonPropertiesHelp->y()};
        for (int top : buttonTops)
            QCOMPARE(top, 491);
    }

    void tabOrder()
    {
        QWidget owner;
        TFormProjectProperties w(&owner);
        QStringList order;
        QWidget *at = w.ui->PageControlPropertiesTabs;
        for (int i = 0; i < 16; ++i) {
            order << at->objectName();
            at = at->nextInFocusChain();
            static const QRegularExpression ours(QStringLiteral("^(Edit|Button|BitBtn|PageControl)"));
            while (!ours.match(at->objectName()).hasMatch())
                at = at->nextInFocusChain();
        }
        QCOMPARE(order, QStringList({"PageControlPropertiesTabs", "EditProductName", "EditDescription", "EditTextSN",
                                     "EditCoName", "EditUserName", "EditUserAddress1", "EditUserAddress2",
                                     "EditUserAddress3", "EditUserPhone", "EditUserEMail", "ButtonPropertiesHelp",
                                     "ButtonBack", "ButtonNext", "BitBtnSave", "BitBtnAbortChanges"}));
    }

    void everyEditMarksTheProjectChanged()
    {
        QWidget owner;
        TFormProjectProperties w(&owner);
        for (QLineEdit *e : edits(w)) {
            w.Dirty = false;
            e->setText(e->text());  // the same text is no change
            QVERIFY(!w.Dirty);
            e->setText(QStringLiteral("x"));
            QVERIFY2(w.Dirty, qPrintable(e->objectName()));
            w.Dirty = false;
            QTest::keyClick(e, Qt::Key_Backspace);  // typing, and taking it back, still changes
            QVERIFY(w.Dirty);
        }
    }

    void copyingBetweenFieldsAndDocument()
    {
        QWidget owner;
        TFormProjectProperties w(&owner);
        const QString sixty(60, QLatin1Char('z'));
        for (QLineEdit *e : edits(w))
            e->setText(e->objectName() + sixty);
        w.StoreLicFile(*w.LicFile);
        QCOMPARE(w.LicFile->HostProductName(), QStringLiteral("EditProductName") + sixty);
        QCOMPARE(w.LicFile->CoName(), (QStringLiteral("EditCoName") + sixty).left(50));
        QCOMPARE(w.LicFile->UserEMail(), QStringLiteral("EditUserEMail") + sixty);
        // The edit keeps showing all it was given until the document is shown again.
        QCOMPARE(w.ui->EditCoName->text().size(), 70);
        w.ShowLicFile(*w.LicFile);
        QCOMPARE(w.ui->EditCoName->text().size(), 50);
        QCOMPARE(w.ui->EditUserAddress3->text(), (QStringLiteral("EditUserAddress3") + sixty).left(50));
        QCOMPARE(w.ui->EditTextSN->text(), QStringLiteral("EditTextSN") + sixty);
    }

    void fileNameAndCaption()
    {
        QWidget owner;
        TFormProjectProperties w(&owner);
        w.SetProjectFileName(QStringLiteral("/home/pub/v1.2/Acme Corp.lpj"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Acme Corp.lpj License Project"));
        QCOMPARE(w.ProjectFileName, QStringLiteral("/home/pub/v1.2/Acme Corp.lpj"));
        w.setWindowTitle(QStringLiteral("marker"));
        w.SetProjectFileName(QStringLiteral("/home/pub/v1.2/Acme Corp.lpj"));  // equal: nothing changes
        QCOMPARE(w.windowTitle(), QStringLiteral("marker"));
        w.SetProjectFileName(QStringLiteral("/home/pub/v1.2/acme corp.lpj"));  // case counts
        QCOMPARE(w.windowTitle(), QStringLiteral("acme corp.lpj License Project"));
        w.SetProjectFileName(QStringLiteral("/p/back\\slash:name.lpj"));
        QCOMPARE(w.windowTitle(), QStringLiteral("back\\slash:name.lpj License Project"));
    }

    void pageNavigationWithOnlyGeneral()
    {
        QWidget owner;
        TFormProjectProperties w(&owner);
        w.ui->ButtonNext->click();
        QCOMPARE(w.ui->PageControlPropertiesTabs->currentIndex(), 0);
        QVERIFY(!w.ui->ButtonNext->isEnabled());
        QVERIFY(w.ui->ButtonBack->isEnabled());
        w.ui->ButtonBack->click();
        QCOMPARE(w.ui->PageControlPropertiesTabs->currentIndex(), 0);
        QVERIFY(!w.ui->ButtonBack->isEnabled());
        QVERIFY(w.ui->ButtonNext->isEnabled());
    }

    void pageNavigationPassesOverHiddenPages()
    {
        QWidget owner;
        TFormProjectProperties w(&owner);
        QTabWidget *pages = w.ui->PageControlPropertiesTabs;
        pages->addTab(new QWidget, QStringLiteral("Hidden"));
        pages->addTab(new QWidget, QStringLiteral("Last"));
        pages->setTabVisible(1, false);
        w.PageChangeControl(TFormProjectProperties::Direction::Forward);
        QCOMPARE(pages->currentIndex(), 2);
        QVERIFY(!w.ui->ButtonNext->isEnabled());
        w.PageChangeControl(TFormProjectProperties::Direction::Backward);
        QCOMPARE(pages->currentIndex(), 0);
        QVERIFY(!w.ui->ButtonBack->isEnabled());
        QVERIFY(w.ui->ButtonNext->isEnabled());
        // Choosing a page by its tab leaves the buttons alone.
        pages->setCurrentIndex(2);
        QVERIFY(!w.ui->ButtonBack->isEnabled());
    }
};

BRIMVALE_TEST_MAIN(TestProjectWindow)
#include "tst_project_window.moc"
