/*
 * Tests ProjectTableModel and the ProjectFilterModel over it: how Fold normalises text, how a
 * search matches each field of a row on its own, including fields that are not columns, how
 * updates and removals show through an active search, case-insensitive sorting, the header texts
 * and how an unreadable row shows its reason. initTestCase fills a shared model with four rows and
 * puts the shared filter over it. The data-driven filter test and sortsIgnoringCase change that
 * shared filter in turn, which is why the sort test clears the search first.
 * updatesFollowTheSearch and unreadableRowShowsItsReason use models of their own.
 */
#include "CoreTestMain.h"
#include "ProjectTableModel.h"

namespace {
// Builds a row with the fields the search looks at; description is searched although no column
// shows it.
ProjectEntry entry(const QString &file, const QString &product, const QString &company, const QString &email,
                   const QString &description = QString())
{
    ProjectEntry e;
    e.File = file;
    e.Project.SetHostProductName(product);
    e.Project.SetCoName(company);
    e.Project.SetUserEMail(email);
    e.Project.SetHostDescription(description);
    return e;
}

// Reads the display text of one column for every row, in the order the given model presents them.
QStringList column(const QAbstractItemModel &model, int column)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.index(r, column).data().toString();
    return out;
}
}

class TestProjectTableModel : public QObject
{
    Q_OBJECT

    ProjectTableModel m_model;
    // Shared by the filter and sort tests, so the search text set by one test is still active in
    // the next.
    ProjectFilterModel m_filter;

private slots:
    void initTestCase()
    {
        // Row b's description "ab" and row d's product "ab" with description "cd" are chosen so
        // that a search could only find "bcd" by joining two fields.
        m_model.Append({entry("/p/a.lpj", "Alpha", QString::fromUtf8("Müller GmbH"), "ann@example.org"),
                        entry("/p/b.lpj", "beta", QString::fromUtf8("ÉCOLE Øst"), "bob@example.com", "ab"),
                        entry("/p/c.lpj", "Gamma", QString::fromUtf8("ﬁne Things"), "cy@example.com", "cd"),
                        entry("/p/d.lpj", "ab", "x", "d@example.com", "cd")});
        m_filter.setSourceModel(&m_model);
    }

    void fold_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        // Accents are dropped and the text lower-cased: "Müller ÉCOLE" becomes "muller ecole".
        QTest::newRow("accents and case") << QString::fromUtf8("Müller ÉCOLE") << "muller ecole";
        // Compatibility forms fold to plain ones: the "fi" ligature becomes "fi" and the fullwidth
        // digit becomes "2".
        QTest::newRow("compatibility forms") << QString::fromUtf8("ﬁne ２") << "fine 2";
        // An e followed by a combining acute and a precomposed é both fold to a plain e.
        QTest::newRow("precomposed and combining alike") << QString::fromUtf8("Cafe\u0301 Café") << "cafe cafe";
        // Hebrew is left as is; the Greek capital omega is only lower-cased.
        QTest::newRow("non-Latin kept") << QString::fromUtf8("שלום Ω") << QString::fromUtf8("שלום ω");
    }
    void fold()
    {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(ProjectTableModel::Fold(text), folded);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("products");
        // An empty search shows every row in the order appended.
        QTest::newRow("empty: all") << "" << QStringList{"Alpha", "beta", "Gamma", "ab"};
        QTest::newRow("accent-free search finds the accented") << "muller" << QStringList{"Alpha"};
        QTest::newRow("accented, upper-case search") << QString::fromUtf8("MÜLL") << QStringList{"Alpha"};
        QTest::newRow("part of an e-mail") << "@example.com" << QStringList{"beta", "Gamma", "ab"};
        // "cd" occurs only in the descriptions of Gamma and ab.
        QTest::newRow("a field that is no column") << "cd" << QStringList{"Gamma", "ab"};
        // Row d would match "bcd" if its product "ab" and description "cd" were joined, so an
        // empty result proves each field is matched on its own.
        QTest::newRow("never across two fields") << "bcd" << QStringList{};
        // "fine" matches Gamma's company only after the ligature is folded.
        QTest::newRow("ligature") << "fine" << QStringList{"Gamma"};
        // The surrounding spaces are trimmed, and "ecole" matches beta's company "ÉCOLE Øst".
        QTest::newRow("spaces around ignored") << "  ecole " << QStringList{"beta"};
    }
    void filter()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, products);
        m_filter.SetSearchText(search);
        QCOMPARE(column(m_filter, ProjectTableModel::Product), products);
    }

    // A row changed or removed under a search: the search follows.
    void updatesFollowTheSearch()
    {
        ProjectTableModel model;
        ProjectFilterModel filter;
        filter.setSourceModel(&model);
        model.Append({entry("/p/a.lpj", "Alpha", "A", "a@x"), entry("/p/b.lpj", "Beta", "B", "b@x"),
                      entry("/p/c.lpj", "Gamma", "C", "c@x")});
        // No row contains "zed", so the filter starts empty.
        filter.SetSearchText("zed");
        QCOMPARE(filter.rowCount(), 0);
        // Update replaces the row with the same File, and the filter checks it again, so Beta now
        // matches through its e-mail.
        model.Update(entry("/p/b.lpj", "Beta", "B", "zed@x"));
        QCOMPARE(column(filter, ProjectTableModel::Product), QStringList{"Beta"});
        // Removing row 0 moves Beta from row 1 to 0 and Gamma from 2 to 1, which RowOf must
        // follow.
        model.Remove("/p/a.lpj");
        QCOMPARE(model.RowOf("/p/b.lpj"), 0);
        QCOMPARE(model.RowOf("/p/c.lpj"), 1);
        model.Update(entry("/p/c.lpj", "Gamma", "C", "zed@y"));
        QCOMPARE(column(filter, ProjectTableModel::Product), (QStringList{"Beta", "Gamma"}));
        model.Append({entry("/p/c.lpj", "Gamma 2", "C", "c@x")});  // listed again: replaced, not doubled
        QCOMPARE(column(model, ProjectTableModel::Product), (QStringList{"Beta", "Gamma 2"}));
    }

    void sortsIgnoringCase()
    {
        m_filter.SetSearchText(QString());
        // Case-insensitive order gives "ab", "Alpha", "beta", "Gamma"; comparing by code point
        // would put "Alpha" and "Gamma" before both lower-case names.
        m_filter.sort(ProjectTableModel::Product, Qt::AscendingOrder);
        QCOMPARE(column(m_filter, ProjectTableModel::Product), (QStringList{"ab", "Alpha", "beta", "Gamma"}));
        // The e-mails sorted descending are d@, cy@, bob@ and ann@, which are the rows ab, Gamma,
        // beta and Alpha.
        m_filter.sort(ProjectTableModel::EMail, Qt::DescendingOrder);
        QCOMPARE(column(m_filter, ProjectTableModel::Product), (QStringList{"ab", "Gamma", "beta", "Alpha"}));
    }

    // The headers as the list shows them; the expiry dates are UTC dates
    // (a licence runs through 23:59:59 UTC of its last day), and say so.
    void headers()
    {
        QStringList headers;
        // ColumnCount is seven here, one for each header expected.
        for (int c = 0; c < ProjectTableModel::ColumnCount; ++c)
            headers << m_model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(headers, (QStringList{"Product", "Serial Number", "Company", "User", "E-mail", "Latest Expiry (UTC)",
                                       "File"}));
    }

    void unreadableRowShowsItsReason()
    {
        ProjectTableModel model;
        ProjectEntry bad;
        bad.File = "/p/sub/broken.lpj";
        bad.Error = "\"/p/sub/broken.lpj\" is not a License Project.";
        model.Append({bad, entry("/p/ok.lpj", "Ok", "", "")});
        // The File column shows only the file name; the full path is under FilePathRole.
        QCOMPARE(model.index(0, ProjectTableModel::File).data().toString(), QStringLiteral("broken.lpj"));
        // The reason of an unreadable row is the tool tip, here checked on the Product column.
        QCOMPARE(model.index(0, ProjectTableModel::Product).data(Qt::ToolTipRole).toString(), bad.Error);
        QCOMPARE(model.index(0, 0).data(ProjectTableModel::FilePathRole).toString(), bad.File);
        QCOMPARE(model.index(1, 0).data(ProjectTableModel::ErrorRole).toString(), QString());
        // A readable row has no error, and its tool tip is the full path.
        QCOMPARE(model.index(1, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("/p/ok.lpj"));
    }
};

BRIMVALE_CORE_TEST_MAIN(TestProjectTableModel)
#include "tst_project_table_model.moc"
