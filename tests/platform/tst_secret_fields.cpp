#include "SecretFields.h"
#include "TestMain.h"

#include <QAccessible>
#include <QLineEdit>

namespace {
const QString kSecret = QStringLiteral("Zq8#Wk3%Vj");
}

// What assistive technology can read of a field that does not echo: its name
// and that it is a password field, never its text. Qt's bridge sends text
// events only for an object with a text interface, so none is offered.
class TestSecretFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SecretFields::InstallAccessibility(); }

    void aFieldThatDoesNotEchoOffersNoText_data()
    {
        QTest::addColumn<QLineEdit::EchoMode>("mode");
        QTest::newRow("password") << QLineEdit::Password;
        QTest::newRow("no echo") << QLineEdit::NoEcho;
        QTest::newRow("password echo on edit") << QLineEdit::PasswordEchoOnEdit;
    }
    void aFieldThatDoesNotEchoOffersNoText()
    {
        QFETCH(QLineEdit::EchoMode, mode);
        QLineEdit edit;
        edit.setEchoMode(mode);
        edit.setAccessibleName(QStringLiteral("Passphrase"));
        edit.setText(kSecret);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&edit);
        QVERIFY(accessible);
        QVERIFY(!accessible->textInterface());
        QVERIFY(!accessible->editableTextInterface());
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QVERIFY(accessible->state().passwordEdit);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Passphrase"));
        for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value,
                                       QAccessible::Help, QAccessible::Accelerator}) {
            const QString text = accessible->text(kind);
            for (int i = 0; i + 3 <= kSecret.size(); ++i)
                QVERIFY2(!text.contains(kSecret.mid(i, 3)), qPrintable(text));
        }
        // Nothing written through it reaches the field either.
        accessible->setText(QAccessible::Value, QStringLiteral("other"));
        QCOMPARE(edit.text(), kSecret);
    }

    // A field made as an ordinary one and then concealed (the bridge may ask
    // for its interface in between, as it is given its parent) loses the
    // interface that could read it.
    void aConcealedFieldLosesTheInterfaceMadeWhileItEchoed()
    {
        QLineEdit edit;
        QAccessibleInterface *before = QAccessible::queryAccessibleInterface(&edit);
        QVERIFY(before && before->textInterface());
        SecretFields::Conceal(&edit);
        QCOMPARE(edit.echoMode(), QLineEdit::Password);
        edit.setText(kSecret);
        QAccessibleInterface *after = QAccessible::queryAccessibleInterface(&edit);
        QVERIFY(after);
        QVERIFY(!after->textInterface());
        QVERIFY(after->state().passwordEdit);
    }

    // Every other field keeps Qt's own interface, text and all.
    void anOrdinaryFieldKeepsItsText()
    {
        QLineEdit edit;
        edit.setText(QStringLiteral("release"));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&edit);
        QVERIFY(accessible && accessible->textInterface());
        QCOMPARE(accessible->textInterface()->text(0, 7), QStringLiteral("release"));
    }
};

BRIMVALE_TEST_MAIN(TestSecretFields)
#include "tst_secret_fields.moc"
