// The spreadsheet writer's fill from a row spool (rows made one at a time while the sheet
// is written) against its fill from rows in memory: the same workbook, every part byte for
// byte, on the test models and the program's own models, with values of every kind.
#include "reports/xlsx/RowSpool.h"
#include "reports/xlsx/XlsxTemplate.h"
#include "reports/xlsx/ZipPackage.h"
#include "xlsx/ReadBack.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace focuvia;
using focuvia::xlsx::RowSpool;

namespace {

QString model(const QString& name) {
    if (QFileInfo(name).isAbsolute()) return QFile::exists(name) ? name : QString();
    if (QFile::exists(QString(FOCUVIA_TEST_DATA) + "/xlsx/" + name)) return QString(FOCUVIA_TEST_DATA) + "/xlsx/" + name;
    for (const char* folder : {"/resources/files/models/", "/resources/files/templates/"})
        if (QFile::exists(QString(FOCUVIA_SOURCE_DIR) + folder + name)) return QString(FOCUVIA_SOURCE_DIR) + folder + name;
    return {};
}

// Rows with the columns the models name, and values of every kind the fill treats apart:
// texts with diacritics, markup, spaces at the ends, line breaks, control characters and
// wrapping lengths; integers, doubles, floats, zeros, negatives and nulls; flags and
// moments; ISO dates, bad dates, date values.
ResultSet mixedRows(int n) {
    const QStringList columns = {"NR_CERE", "TITULAR", "SUBSEMN", "CNP", "NRDISP", "NR_DISP", "DATADISP", "ADRESA",
                                 "LOCALIT", "CUANTUM", "NR_LUNI", "TOTAL", "SUMAL", "SUMAG", "SUMAT", "SUMAE",
                                 "SUMA", "DATA", "NOTE", "ALTA", "NR_MEMBRI", "VENITM", "CODCLE", "PODE", "CODCLT",
                                 "CODCLG", "PODG", "FURN", "STATUT", "CUAJUT"};
    const QStringList names = {QString::fromUtf8("ŢĂRANU ŞTEFAN"), "A & B <c> \"d\"", " SPATIU ", "RAND\nNOU",
                               QString("CTRL") + QChar(1) + "X", "ALBU ION", ""};
    std::vector<QVariantList> rows;
    for (int i = 0; i < n; ++i) {
        const QString name = names[i % names.size()];
        QVariant amount;
        switch (i % 8) {
        case 0: amount = qint64(100 + i); break;
        case 1: amount = 12.345 * i; break;
        case 2: amount = 0.0; break;
        case 3: amount = QVariant(); break;
        case 4: amount = -7.5; break;
        case 5: amount = int(-3 - i); break;
        case 6: amount = 1.25f; break;
        default: amount = qint64(0); break;
        }
        // a field of any other kind: empty, a flag, a moment
        QVariant note;
        switch (i % 4) {
        case 0: break;
        case 1: note = QString(); break;
        case 2: note = i % 8 == 2; break;
        default: note = QDateTime(QDate(2024, 2, i % 28 + 1), QTime(i % 24, 30)); break;
        }
        QVariant date;
        switch (i % 5) {
        case 0: date = QString("2023-11-%1").arg(i % 28 + 1, 2, 10, QChar('0')); break;
        case 1: date = QString("2023-13-01"); break;
        case 2: date = QDate(2024, 1, i % 28 + 1); break;
        case 3: date = QString(); break;
        default: date = QVariant(); break;
        }
        const QString longText = i % 7 == 3 ? QString("STRADA FOARTE LUNGA A UNUI SAT DE MUNTE NR. %1, BLOC B").arg(i)
                                            : QString("STR. MARE %1").arg(i);
        rows.push_back({qint64(i + 1), name, name, QString("18001011234%1").arg(i % 100, 2, 10, QChar('0')),
                        QString("%1/").arg(i), QString::number(i), date, longText, QString::fromUtf8("SAT NOU"),
                        amount, qint64(i % 6), 25.5 * (i % 9), i % 3 ? QVariant(10.0 * i) : QVariant(0.0),
                        amount, qint64(i % 4), i % 2 ? QVariant(3.25) : QVariant(), amount, date,
                        note, QString("x"), qint64(i % 5),
                        1234.5 + i, QString("CL%1").arg(i), QString("POD%1").arg(i), QString(), QString("G"),
                        QString(), QString("ENEL"), QString("APROBAT"), i % 2 ? QString("X") : QString()});
    }
    return ResultSet(columns, std::move(rows));
}

std::shared_ptr<const RowSpool> spoolOf(const ResultSet& rs, const QString& folder) {
    auto s = std::make_shared<RowSpool>(folder);
    s->setColumns(rs.columns());
    for (const QVariantList& r : rs.rows()) s->append(rs.columns(), r);
    return s;
}

struct Case {
    const char* model;
    std::vector<int> sheets;  // filled, in this order
    int rows;
    bool zeroAsNumber;
};

std::ostream& operator<<(std::ostream& os, const Case& c) {
    os << c.model << " sheets";
    for (int s : c.sheets) os << ' ' << s;
    return os << ", " << c.rows << " rows" << (c.zeroAsNumber ? ", zero 0" : "");
}

class StreamedFill : public testing::TestWithParam<Case> {
protected:
    QTemporaryDir tmp;

    // The workbook filled one way; `between` runs after the fills, before the writing.
    std::vector<xlsx::ZipEntry> build(const Case& c, bool streamed, const std::function<void(XlsxTemplate&)>& between = {}) {
        const ResultSet rs = mixedRows(c.rows);
        XlsxTemplate x;
        EXPECT_TRUE(x.openTemplate(model(c.model), tmp.path())) << c.model;
        if (c.zeroAsNumber) x.setZeroValue(0);
        XlsxTemplate::FillOptions opt;
        opt.dateColumns = {"DATADISP"};
        for (int s : c.sheets) {
            x.selectSheet(s);
            x.replaceMarker("#JUDET", QString("Judet   12 - CLUJ"));
            if (streamed) x.fillRows(spoolOf(rs, tmp.path()), opt);
            else x.fillRows(rs, opt);
        }
        if (between) between(x);
        x.selectSheet(1);
        const QString out = x.finishWorkbook();
        auto entries = xlsx::readZip(out);
        QFile::remove(out);
        return entries;
    }

    static void expectSame(const std::vector<xlsx::ZipEntry>& inMemory, const std::vector<xlsx::ZipEntry>& streamed) {
        ASSERT_EQ(inMemory.size(), streamed.size());
        for (size_t i = 0; i < inMemory.size(); ++i) {
            EXPECT_EQ(inMemory[i].name, streamed[i].name);
            const std::string& a = inMemory[i].data;
            const std::string& b = streamed[i].data;
            if (a == b) continue;
            size_t at = 0;
            while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
            const size_t from = at > 120 ? at - 120 : 0;
            ADD_FAILURE() << inMemory[i].name << " differs at byte " << at << " of " << a.size() << "/" << b.size()
                          << "\n in memory: " << a.substr(from, 240) << "\n streamed:  " << b.substr(from, 240);
        }
    }
};

TEST_P(StreamedFill, WritesTheWorkbookTheInMemoryFillWrites) {
    const Case c = GetParam();
    ASSERT_FALSE(model(c.model).isEmpty()) << c.model;
    expectSame(build(c, false), build(c, true));
}

INSTANTIATE_TEST_SUITE_P(
    Models, StreamedFill,
    testing::Values(
        // a merge on the marker row, formats and validations below it, a sheet naming it
        Case{"model.xlsx", {1}, 2500, false}, Case{"model.xlsx", {1}, 1, false}, Case{"model.xlsx", {1}, 2, true},
        Case{"lo_saved.xlsx", {1}, 300, true}, Case{"excel_style.xlsx", {1}, 400, false},
        Case{"wrapped.xlsx", {1}, 200, false},
        // running totals, single cells of the first row, a marker row naming a later sheet
        Case{"formulas.xlsx", {1}, 700, false},
        // a total above its rows and a first sheet naming a later one: written from memory
        Case{"formulas.xlsx", {2}, 50, false}, Case{"formulas.xlsx", {1, 2}, 60, true},
        Case{"Stat.xlsx", {1, 2, 3}, 3000, false}, Case{"AJPIS.xlsx", {1, 2, 3, 4, 5}, 400, true},
        Case{"ANEXA25.xlsx", {1}, 900, true}, Case{"Anexa14.xlsx", {1}, 300, true},
        Case{"Anexa15.xlsx", {1}, 300, true}, Case{"Anexa16.xlsx", {1}, 300, true},
        Case{"Anexa17.xlsx", {1}, 300, true}));

// Marker rows the writer does not make as text (a cell whose reference is not its first
// attribute, a formula with a kind of its own) are copied and printed row by row: the
// workbook is still the in-memory fill's.
TEST_F(StreamedFill, MarkerRowsOfOtherShapesWriteTheSameWorkbook) {
    const std::vector<std::pair<std::string, std::string>> edits = {
        {"<c r=\"B11\" s=\"1\" t=\"inlineStr\">", "<c s=\"1\" r=\"B11\" t=\"inlineStr\">"},
        {"<f>C11*2</f>", "<f t=\"normal\">C11*2</f>"},
    };
    for (const auto& [from, to] : edits) {
        std::vector<xlsx::ZipEntry> entries = xlsx::readZip(model("model.xlsx"));
        bool edited = false;
        for (xlsx::ZipEntry& e : entries) {
            const size_t at = e.name == "xl/worksheets/sheet1.xml" ? e.data.find(from) : std::string::npos;
            if (at == std::string::npos) continue;
            e.data.replace(at, from.size(), to);
            edited = true;
        }
        ASSERT_TRUE(edited) << from;
        const std::string path = (tmp.path() + "/edited.xlsx").toStdString();
        QFile::remove(QString::fromStdString(path));
        xlsx::writeZip(QString::fromStdString(path), entries);
        const Case c{path.c_str(), {1}, 300, false};
        expectSame(build(c, false), build(c, true));
    }
}

// Calls that read or change a sheet after its rows were given fill them in memory first:
// the result stays the in-memory fill's.
TEST_F(StreamedFill, LaterChangesSeeTheFilledRows) {
    const Case c{"formulas.xlsx", {1}, 40, false};
    // A text of a filled row, then a number set below the rows.
    const auto readAndSet = [](XlsxTemplate& x) {
        x.selectSheet(1);
        EXPECT_EQ(x.cellText(5 + 5, 2), "ALBU ION");
        EXPECT_EQ(x.cellText(5 + 39, 1), "40");
        x.setCell(5 + 41, 3, 12.5);
    };
    expectSame(build(c, false, readAndSet), build(c, true, readAndSet));
    // Rows inserted into the sheet the marker row names, at the row it names: its copies'
    // references move as they do when the copies were made before.
    const auto insertAbove = [](XlsxTemplate& x) {
        x.selectSheet(3);
        x.insertRows(5, 2);
    };
    expectSame(build(c, false, insertAbove), build(c, true, insertAbove));
    // The marker text of a later replaceMarker lying in a filled row.
    const auto replace = [](XlsxTemplate& x) {
        x.selectSheet(1);
        EXPECT_GT(x.replaceMarker("ALBU", QString("ALBESCU")), 0);
    };
    const Case mixed{"model.xlsx", {1}, 30, false};
    expectSame(build(mixed, false, replace), build(mixed, true, replace));
}

// The values a reader that does not recalculate shows, on the streamed workbook.
TEST_F(StreamedFill, CachedValuesOfFormulasNamingTheRows) {
    std::vector<QVariantList> rows;
    for (int i = 0; i < 1000; ++i) rows.push_back({QString("NUME %1").arg(i), qint64(i + 1)});
    const ResultSet rs({"TITULAR", "SUMA"}, std::move(rows));
    XlsxTemplate x;
    ASSERT_TRUE(x.openTemplate(model("formulas.xlsx"), tmp.path()));
    x.fillRows(spoolOf(rs, tmp.path()), {});
    const QString out = x.finishWorkbook();
    XlsxTemplate back;
    ASSERT_TRUE(back.openTemplate(out, tmp.path()));
    EXPECT_EQ(back.cellText(1005, 3), "500507");    // C1005 = SUM(C4:C1004): 7 + 1..1000
    EXPECT_EQ(back.cellText(1004, 4), "500500");    // D1004 running total
    EXPECT_EQ(back.cellText(1005, 4), "0.33");      // D1005 = ROUND(D5/3,2), D5 = 1
    EXPECT_EQ(back.cellText(1005, 2), "NUME 0");    // B1005 = B5
    EXPECT_EQ(back.cellText(1004, 5), "1000");      // E1004 = IF(C1004>100,C1004,0)
    EXPECT_EQ(back.cellText(1005, 5), "495450");    // E1005 = SUM(E5:E1004): 101 .. 1000
    // G1005 = SUM(G5:H1004): the names pass; H = C$4*2 + Rezumat!B<row>, only B5 holds 3
    EXPECT_EQ(back.cellText(1005, 7), "14003");
    back.selectSheet(3);
    EXPECT_EQ(back.cellText(1, 2), "500507.33");    // Rezumat!B1 = Lista!C1005 + Lista!D1005
}

TEST(RowSpool, GivesBackEveryValueWithItsType) {
    QTemporaryDir tmp;
    RowSpool s(tmp.path());
    const QVariantList row = {QVariant(), QVariant(QString()), QString(""), QString::fromUtf8("ŞĂŢÎÂ ţ"),
                              qint64(-5), 2.5, QDate(2024, 2, 29), true, QByteArray("\0ab", 3), int(7),
                              QVariant(QMetaType(QMetaType::LongLong))};
    for (int i = 0; i < 30000; ++i) s.append({"A"}, i % 2 ? row : QVariantList{qint64(i)});
    EXPECT_EQ(s.count(), 30000);
    EXPECT_EQ(s.columns(), QStringList({"A"}));
    int k = 0;
    s.forEach([&](const QVariantList& r) {
        if (k % 2) {
            ASSERT_EQ(r.size(), row.size());
            for (int i = 0; i < row.size(); ++i) {
                EXPECT_EQ(r[i].typeId(), row[i].typeId()) << i;
                EXPECT_EQ(r[i].isNull(), row[i].isNull()) << i;
                EXPECT_EQ(r[i], row[i]) << i;
            }
        } else {
            EXPECT_EQ(r, QVariantList{qint64(k)});
        }
        ++k;
    });
    EXPECT_EQ(k, 30000);
    EXPECT_EQ(s.toResultSet().rowCount(), 30000);  // and it reads again
}

}  // namespace
