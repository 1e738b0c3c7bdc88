// What a field read from a file looks like once shown: the characters that
// could move, hide or reorder what is beside it are escaped, everything
// else is left as it was.
#include "CoreTestMain.h"
#include "ShownText.h"

#include <QTest>

// Data-driven test: field_data supplies pairs of raw and expected text, and field checks
// ShownText::Field against each pair and checks that the result holds no code point Hidden
// reports.
class TestShownText : public QObject
{
    Q_OBJECT

private slots:
    void field_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // Builds each QString from a UTF-16 literal, so control, bidi and invisible code units go
        // in exactly as written.
        auto u = [](const char16_t *text) { return QString::fromUtf16(text); };
        QTest::newRow("plain words") << u(u"Widget Pro 2026") << u(u"Widget Pro 2026");
        QTest::newRow("letters of any script") << u(u"Åsa Öberg, 株式会社, שלום, مرحبا, 😀")
                                              << u(u"Åsa Öberg, 株式会社, שלום, مرحبا, 😀");
        QTest::newRow("cursor up, carriage return, line wiped")
            << u(u"\x1b[1A\r\x1b[2Kvalid") << u(u"\\u001B[1A\\u000D\\u001B[2Kvalid");
        QTest::newRow("line feed, tab, NUL, DEL") << QStringLiteral("a\nb\tc") + QChar(0) + QChar(0x7f)
                                                  << u(u"a\\u000Ab\\u0009c\\u0000\\u007F");
        QTest::newRow("C1 controls: NEL, CSI") << u(u"a\u0085b\u009bc") << u(u"a\\u0085b\\u009Bc");
        QTest::newRow("bidi overrides and embeddings") << u(u"\u202aa\u202bb\u202cc\u202dd\u202ee")
                                                       << u(u"\\u202Aa\\u202Bb\\u202Cc\\u202Dd\\u202Ee");
        QTest::newRow("bidi isolates and marks") << u(u"\u2066a\u2067b\u2068c\u2069\u200e\u200f\u061c")
                                                 << u(u"\\u2066a\\u2067b\\u2068c\\u2069\\u200E\\u200F\\u061C");
        QTest::newRow("zero-width and invisible") << u(u"a\u200bb\u200cc\u200dd\u2060e\ufefff\u00adg\u034fh\u3164")
                                                  << u(u"a\\u200Bb\\u200Cc\\u200Dd\\u2060e\\uFEFFf\\u00ADg\\u034Fh\\u3164");
        QTest::newRow("line and paragraph separators") << u(u"a\u2028b\u2029c") << u(u"a\\u2028b\\u2029c");
        // A code point above U+FFFF is escaped once, as \U with eight hex digits, not as two
        // surrogate escapes.
        QTest::newRow("beyond the first plane: a tag character")
            << QStringLiteral("a") + QString::fromUcs4(U"\U000E0041") << u(u"a\\U000E0041");
        QTest::newRow("a lone surrogate") << QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b")
                                          << u(u"a\\uD800b");
        // The source holds literal backslashes; each one is doubled, so text that already looks
        // like an escape cannot pass for one Field produced.
        QTest::newRow("a backslash is doubled") << u(u"C:\\u202E\\x") << u(u"C:\\\\u202E\\\\x");
        // A null QString gives an empty result.
        QTest::newRow("empty") << QString() << QString();
    }
    void field()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // Re-running Hidden over every UCS-4 code point of the result catches anything the
        // expected column might have let through; a failure prints the code point in hex.
        QCOMPARE(ShownText::Field(text), shown);
        // Nothing hidden is left.
        for (const uint c : ShownText::Field(text).toUcs4())
            QVERIFY2(!ShownText::Hidden(c), qPrintable(QString::number(c, 16)));
    }

    // A whole message keeps its line feeds and its backslashes, so that the
    // fields in it, escaped already, come out as they were.
    void lines()
    {
        const QString field = ShownText::Field(QString::fromUtf16(u"Acme\u202e \\ \nLtd"));
        const QString message = QStringLiteral("company: ") + field + QStringLiteral("\nuser: Jo\x1b[2K\n");
        QCOMPARE(ShownText::Lines(message),
                 QString::fromUtf16(u"company: Acme\\u202E \\\\ \\u000ALtd\nuser: Jo\\u001B[2K\n"));
        // Text that Field has already escaped passes through Lines unchanged.
        QCOMPARE(ShownText::Lines(field), field);
    }
};

BRIMVALE_CORE_TEST_MAIN(TestShownText)
#include "tst_shown_text.moc"
