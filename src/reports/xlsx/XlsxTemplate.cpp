// The workbook in memory: the zip parts as bytes, the parts the writer changes as pugixml
// documents. Sheet XML is edited in place, so every element and attribute the writer does
// not know (styles, drawings, extensions, namespaces) is written back as it was read.
#include "reports/xlsx/XlsxTemplate.h"

#include "reports/xlsx/FormulaEval.h"
#include "reports/xlsx/FormulaRefs.h"
#include "reports/xlsx/RowSpool.h"
#include "reports/xlsx/ZipPackage.h"
#include "reports/xlsx/ZipStream.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <pugixml.hpp>

#include <charconv>
#include <cstring>
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <tuple>
#include <set>
#include <unordered_map>

namespace focuvia {

using namespace xlsx;

namespace {

// Fills an .xlsx model with data and writes the result to a working copy. openTemplate loads the
// zip parts; doc parses a part on first use, edits happen in that tree, and dirty and
// valuesChanged record what to serialise and recompute. Rows from a RowSpool wait in pending: the
// rows under the marker row move at once, the filled ones are made while finishWorkbook writes the
// sheet. When a formula needs such a row too early, NeedsRowsInMemory sends the work to the
// in-memory path. A finished workbook is closed.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;

// Names reserved by open workbooks of this process, so two models opened one after the
// other never share a working copy before either is written.
QMutex gReservedMutex;
QSet<QString> gReserved;

// Takes the lowest number free both in gReserved and on disk: with XLSTmp1.xlsx on disk and
// XLSTmp2.xlsx reserved, the result is XLSTmp3.xlsx. The test and the insertion share one lock, so
// two threads cannot take the same name.
QString reserveWorkingCopy(const QString& folder) {
    QDir().mkpath(folder);
    QMutexLocker lock(&gReservedMutex);
    for (int n = 1;; ++n) {
        QString p = QDir(folder).filePath(QString("XLSTmp%1.xlsx").arg(n));
        if (!gReserved.contains(p) && !QFileInfo::exists(p)) {
            gReserved.insert(p);
            return p;
        }
    }
}

void releaseWorkingCopy(const QString& p) {
    QMutexLocker lock(&gReservedMutex);
    gReserved.remove(p);
}

// Lower case of a-z only: markers are compared that way.
QString lowerAZ(const QString& s) {
    QString r = s;
    for (QChar& c : r)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z') c = QChar(c.unicode() + 32);
    return r;
}

// Whole numbers below 1e15 print without point or exponent (2.0 gives "2"), the limit also keeping
// the cast to long long in range. Other values get the shortest text that reads back as the same
// double, whatever the locale. The in-memory and the streamed writer both use it, so their digits
// agree.
std::string numberText(double x) {
    if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 1e15)
        return std::to_string(static_cast<long long>(x));
    char buf[40];
    auto res = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, res.ptr);
}

// The wording of a value put inside a longer text, where a date must be readable: it becomes
// dd.MM.yyyy here, while a cell holding nothing but the date gets its serial number from
// setCellValue.
QString variantText(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::fromStdString(numberText(v.toDouble()));
    case QMetaType::QDate:
        return v.toDate().toString("dd.MM.yyyy");
    default:
        return v.toString();
    }
}

bool isNumberType(int id) {
    switch (id) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// The exact length keeps texts with a time out: "2024-03-05" passes, "2024-03-05T10:00" does not.
// The calendar check refuses texts of the right shape such as "2024-02-30", which then stay texts.
bool isIsoDate(const QString& t) {
    return t.size() == 10 && t[4] == '-' && t[7] == '-' && QDate::fromString(t, Qt::ISODate).isValid();
}

// XML 1.0 cannot carry most control characters; they are dropped from cell texts.
std::string xmlSafe(const QString& text) {
    std::string s = text.toStdString();
    auto unsafe = [](char ch) {
        const auto c = (unsigned char)ch;
        return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
    };
    s.erase(std::remove_if(s.begin(), s.end(), unsafe), s.end());
    return s;
}

// Built-in formats need no format code in the styles part, so they are recognised by number.
// readWorkbook asks this only for ids without a code of their own.
bool builtinDateFormat(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// A format shows a date or time when one of the letters d, m, y, h, s stands outside quotes,
// escapes and brackets. "dd/mm/yyyy" qualifies; [Red]0.00 does not, its d being inside brackets;
// 0" days" does not, its letters being quoted.
bool customDateFormat(const std::string& code) {
    bool quoted = false;
    int bracket = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        if (quoted) { if (c == '"') quoted = false; continue; }
        if (c == '"') { quoted = true; continue; }
        // These three characters take the next one as a literal, a width or a fill, so it is
        // skipped: in 0\d the d is plain text and does not make a date.
        if (c == '\\' || c == '_' || c == '*') { ++i; continue; }
        if (c == '[') { ++bracket; continue; }
        if (c == ']') { if (bracket) --bracket; continue; }
        if (bracket) continue;
        char l = char(std::tolower(static_cast<unsigned char>(c)));
        if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 's') return true;
    }
    return false;
}

// Part paths: "worksheets/sheet1.xml" from "xl/workbook.xml" -> "xl/worksheets/sheet1.xml".
std::string resolveTarget(const std::string& sourcePart, const std::string& target) {
    // A leading slash means a path from the root of the package, where part names carry no slash.
    if (!target.empty() && target[0] == '/') return target.substr(1);
    std::string base = sourcePart.substr(0, sourcePart.rfind('/') + 1);
    std::vector<std::string> parts;
    std::string all = base + target, cur;
    // The added slash closes the last segment, so the file name is stored by the same branch as
    // the folders. "../drawings/d.xml" from "xl/worksheets/sheet1.xml" pushes xl and worksheets,
    // pops worksheets at "..", and ends as "xl/drawings/d.xml".
    for (char c : all + "/") {
        if (c == '/') {
            if (cur == "..") { if (!parts.empty()) parts.pop_back(); }
            else if (!cur.empty() && cur != ".") parts.push_back(cur);
            cur.clear();
        } else cur += c;
    }
    std::string r;
    for (auto& p : parts) r += (r.empty() ? "" : "/") + p;
    return r;
}

// The relationships of a part lie in a _rels folder beside it: "xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels".
std::string relsPathOf(const std::string& part) {
    auto slash = part.rfind('/');
    std::string dir = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return dir + "_rels/" + file + ".rels";
}

bool endsWith(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The namespace prefix is free for the producer of the file to choose, so an attribute ending in
// ":id" under another prefix is accepted too. sheetId does not match, having no colon.
pugi::xml_attribute relIdAttribute(pugi::xml_node sheet) {
    for (pugi::xml_attribute a : sheet.attributes()) {
        std::string n = a.name();
        if (n == "r:id" || endsWith(n, ":id")) return a;
    }
    return {};
}

int cellColumn(pugi::xml_node c) {
    int row = 0, col = 0;
    parseCellRef(c.attribute("r").value(), row, col);
    return col;
}

// The cells of a row to be copied: each one's column and formula (none for a plain cell),
// in the order of the row.
struct RowCellFormula {
    std::unique_ptr<ParsedFormula> f;
    int col;
};

// Parsed once here, a formula is rendered again for each copy with its own row offset. Plain cells
// get an entry too, so that entry j belongs to the j-th cell; the copy loops rely on that when
// they step through both together.
std::vector<RowCellFormula> rowCellFormulas(pugi::xml_node row) {
    std::vector<RowCellFormula> cells;
    for (pugi::xml_node c : row.children("c")) {
        RowCellFormula t;
        t.col = cellColumn(c);
        pugi::xml_node f = c.child("f");
        if (f && *f.text().get()) t.f = std::make_unique<ParsedFormula>(f.text().get());
        cells.push_back(std::move(t));
    }
    return cells;
}

// Joins a plain text with the texts of rich-text runs and drops the formatting of the runs. It
// serves inline strings and shared-string items alike; children of other names, phonetic hints for
// example, add nothing.
std::string inlineText(pugi::xml_node is) {
    std::string s;
    for (pugi::xml_node ch : is.children()) {
        std::string n = ch.name();
        if (n == "t") s += ch.text().get();
        else if (n == "r") s += ch.child("t").text().get();
    }
    return s;
}

// The style attribute stays. The type attribute has to go with the content: a leftover t="s" would
// make the next number written here read as an index into the shared strings.
void clearCell(pugi::xml_node c) {
    while (pugi::xml_node ch = c.first_child()) c.remove_child(ch);
    c.remove_attribute("t");
}

// The text is stored in the cell itself, so the shared-string part needs no change and indexes
// held by other cells stay right. An empty text leaves a styled cell without content.
void setCellText(pugi::xml_node c, const std::string& text) {
    clearCell(c);
    if (text.empty()) return;
    c.append_attribute("t") = "inlineStr";
    pugi::xml_node t = c.append_child("is").append_child("t");
    // Without this attribute a reader may trim spaces at the ends or fold line breaks. The same
    // test stands in writePlannedRow and has to stay equal to it.
    if (text.front() == ' ' || text.back() == ' ' || text.find('\n') != std::string::npos)
        t.append_attribute("xml:space") = "preserve";
    t.text().set(text.c_str());
}

void setCellNumber(pugi::xml_node c, const std::string& text) {
    clearCell(c);
    c.append_child("v").text().set(text.c_str());
}

// Chooses the cell type from the QVariant's type; null and invalid values leave the cell empty.
// valueContent repeats these branches for rows printed as text, so a new type or another order
// must be brought into both.
void setCellValue(pugi::xml_node c, const QVariant& v) {
    if (!v.isValid() || v.isNull()) { clearCell(c); return; }
    const int id = v.typeId();
    if (id == QMetaType::QDate) { setCellNumber(c, numberText(XlsxTemplate::dateSerial(v.toDate()))); return; }
    if (id == QMetaType::QDateTime) {
        QDateTime dt = v.toDateTime();
        // The time of day is the fraction of the serial: 12:00 is 43200000 ms, which adds 0.5 to
        // the day number.
        double x = XlsxTemplate::dateSerial(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
        setCellNumber(c, numberText(x));
        return;
    }
    if (id == QMetaType::Bool) {
        clearCell(c);
        c.append_attribute("t") = "b";
        c.append_child("v").text().set(v.toBool() ? "1" : "0");
        return;
    }
    // Integers are printed from the integer itself. By way of a double, a LongLong above 2^53 such
    // as 9007199254740993 would lose its last digit.
    if (id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::UInt || id == QMetaType::ULongLong) {
        setCellNumber(c, v.toString().toStdString());
        return;
    }
    if (isNumberType(id)) { setCellNumber(c, numberText(v.toDouble())); return; }
    setCellText(c, xmlSafe(v.toString()));
}

// A formula's computed value in its cell.
void storeFormulaValue(pugi::xml_node c, pugi::xml_node f, const CellValue& v) {
    // The old result and its type go first, so a value that could not be computed leaves the
    // formula without a result instead of a stale one. The new value is inserted right after the
    // formula, the order the format asks for.
    c.remove_child("v");
    c.remove_attribute("t");
    if (v.kind == CellValue::Number) {
        c.insert_child_after("v", f).text().set(numberText(v.number).c_str());
    } else if (v.kind == CellValue::Text) {
        c.append_attribute("t") = "str";
        c.insert_child_after("v", f).text().set(v.text.c_str());
    }
}

// An inline-string cell without text keeps its style, without a value.
void tidyCell(pugi::xml_node c) {
    if (std::string(c.attribute("t").value()) == "inlineStr" && !c.child("f") && inlineText(c.child("is")).empty())
        clearCell(c);
}

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// The declaration read from the file is a node of the tree and is printed with it; the flag keeps
// pugixml from adding one where there was none. Raw format adds no indentation, which could
// otherwise end up in texts.
std::string serialize(pugi::xml_document& doc, size_t sizeHint) {
    StringWriter w;
    w.out.reserve(sizeHint + 1024);
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(w.out);
}

// Hands the output of pugixml straight to the open zip entry, so a streamed row is not collected
// in a string first.
struct ZipWriter : pugi::xml_writer {
    ZipStream& z;
    explicit ZipWriter(ZipStream& zs) : z(zs) {}
    void write(const void* data, size_t size) override { z.write(std::string_view(static_cast<const char*>(data), size)); }
};

// Large parts are packed fast; small parts as tightly as usual.
int packLevel(size_t size) { return size > (1u << 20) ? 1 : 6; }

// What each cell of the marker row receives while rows are filled.
struct FillAction {
    int kind = 0;  // 1 running number, 2 a column's value
    // Index into the record, set for kind 2; -1 otherwise.
    int column = -1;
    // A text of the form yyyy-MM-dd is then written as a real date rather than as text.
    bool date = false;
};

// What a filled cell receives: the cell code's value of a record's field, as text.
struct CellContent {
    enum Kind { Empty, Number, Bool, Text } kind = Empty;
    std::string text;
};

// A formula of the workbook needed a filled row before the writer had made it.
struct NeedsRowsInMemory {};

}  // namespace

// The state of one workbook. openTemplate builds a new one and swaps it in once it is complete;
// finishWorkbook puts an empty one in its place. rowCache and cellIndex hold node handles into the
// trees of docs, so they must be dropped when rows are moved, copied or removed.
struct XlsxTemplate::Impl {
    struct Sheet {
        QString name;
        std::string nameUtf8;
        std::string part;
    };

    bool open = false;
    QString workingCopy;
    QString modelPath;
    std::vector<ZipEntry> entries;
    // Positions in entries by part name. Erasing an entry shifts those behind it, so the whole map
    // is rebuilt after a removal.
    std::map<std::string, size_t> entryIndex;
    // Parts parsed so far. For a part found here the tree is the current state; its bytes in
    // entries are older until prepareParts serialises it.
    std::map<std::string, std::unique_ptr<pugi::xml_document>> docs;
    std::set<std::string> dirty;          // parts to serialise again
    std::set<std::string> valuesChanged;  // sheets whose formula results are stale
    std::vector<Sheet> sheets;
    // Counted from 0, while selectSheet, sheetName and activeSheet count from 1.
    int active = 0;
    // What a filled number cell receives when its field is 0. The default is an empty text, which
    // leaves the cell blank.
    QVariant zero = QString();
    std::string workbookPart;
    std::vector<std::string> sharedStrings;
    // One entry per cell format in the order of the styles part, so the s attribute of a cell is
    // the index; the same goes for wrapStyle.
    std::vector<bool> dateStyle;
    std::vector<bool> wrapStyle;          // cell styles whose text wraps
    std::set<std::string> expanded;       // sheets whose shared formulas were written out

    // Row lookup of the active sheet.
    std::map<int, pugi::xml_node> rowCache;
    // The sheet rowCache was built for, -1 when it has to be built again.
    int rowCacheSheet = -1;

    void require() const {
        if (!open) throw XlsxError(kXlsxNoOpenFile);
    }

    const std::string* raw(const std::string& part) const {
        auto it = entryIndex.find(part);
        return it == entryIndex.end() ? nullptr : &entries[it->second].data;
    }

    // Parses a part on first use and keeps the tree; null when the workbook has no such part, an
    // exception when its XML cannot be read. The tree stays at its address until the part is
    // erased from docs, so callers may hold the pointer while other parts are loaded.
    pugi::xml_document* doc(const std::string& part) {
        auto it = docs.find(part);
        if (it != docs.end()) return it->second.get();
        const std::string* bytes = raw(part);
        if (!bytes) return nullptr;
        auto d = std::make_unique<pugi::xml_document>();
        pugi::xml_parse_result res = d->load_buffer(bytes->data(), bytes->size(), kParseFlags, pugi::encoding_utf8);
        if (!res)
            throw XlsxError(QString("\rFisierul %1 este deteriorat (%2: %3).")
                                .arg(modelPath, QString::fromStdString(part), QString::fromUtf8(res.description())));
        pugi::xml_document* p = d.get();
        docs[part] = std::move(d);
        return p;
    }

    pugi::xml_document& sheetDoc(int i) {
        pugi::xml_document* d = doc(sheets[size_t(i)].part);
        if (!d) throw XlsxError(QString("\rFisierul %1 este deteriorat (lipseste foaia %2).").arg(modelPath, sheets[size_t(i)].name));
        // A sheet without this element gets an empty one, so the row loops and makeCell need not
        // test for it.
        if (!d->child("worksheet").child("sheetData"))
            d->child("worksheet").append_child("sheetData");
        return *d;
    }

    pugi::xml_node sheetData(int i) { return sheetDoc(i).child("worksheet").child("sheetData"); }

    // The two sets differ: dirty says the XML must be written again, valuesChanged that formula
    // results of the sheet, and of sheets naming it, no longer hold.
    void touch(int i) {
        dirty.insert(sheets[size_t(i)].part);
        valuesChanged.insert(sheets[size_t(i)].part);
    }

    // Rows and cells written without "r" get their implied numbers.
    void numberRows(int i) {
        int prevRow = 0;
        for (pugi::xml_node row : sheetData(i).children("row")) {
            pugi::xml_attribute r = row.attribute("r");
            // A missing number means one more than the row before: after row 3 an unnumbered row
            // is row 4. The same rule gives the columns of cells below.
            int rn = r ? r.as_int() : prevRow + 1;
            if (!r) row.append_attribute("r") = rn;
            prevRow = rn;
            int prevCol = 0;
            for (pugi::xml_node c : row.children("c")) {
                pugi::xml_attribute cr = c.attribute("r");
                int col = cr ? cellColumn(c) : prevCol + 1;
                // Put in front of the other attributes because planRow accepts a cell only when r
                // is its first attribute.
                if (!cr) c.prepend_attribute("r") = cellRefText(rn, col).c_str();
                prevCol = col;
            }
        }
    }

    void loadSheet(int i) {
        const std::string& part = sheets[size_t(i)].part;
        // Asked before sheetDoc, which puts the part into docs. Numbering happens on this first
        // load alone, and sheetData by itself does not do it, so the first access to a sheet has
        // to come through loadSheet.
        bool fresh = docs.find(part) == docs.end();
        sheetDoc(i);
        if (fresh) numberRows(i);
    }

    // Shared formulas become ordinary formulas, each cell its own text: rows can then be
    // moved and copied one cell at a time.
    void expandShared(int i) {
        const std::string& part = sheets[size_t(i)].part;
        // The conversion is done once per sheet; afterwards callers can ask for it freely before
        // they move or read formulas.
        if (expanded.count(part)) return;
        expanded.insert(part);
        loadSheet(i);
        struct Master { int row, col; std::unique_ptr<ParsedFormula> f; };
        std::unordered_map<std::string, Master> masters;
        std::vector<pugi::xml_node> shared;
        for (pugi::xml_node row : sheetData(i).children("row"))
            for (pugi::xml_node c : row.children("c")) {
                pugi::xml_node f = c.child("f");
                if (!f || std::string(f.attribute("t").value()) != "shared") continue;
                shared.push_back(c);
                // The master of a group carries both the range and the text; its followers have
                // just the group number. Masters are gathered in a first pass, so it does not
                // matter whether a follower comes before its master.
                if (f.attribute("ref") && *f.text().get()) {
                    int r = 0, col = 0;
                    parseCellRef(c.attribute("r").value(), r, col);
                    masters[f.attribute("si").value()] = {r, col, std::make_unique<ParsedFormula>(f.text().get())};
                }
            }
        for (pugi::xml_node c : shared) {
            pugi::xml_node f = c.child("f");
            auto it = masters.find(f.attribute("si").value());
            if (it != masters.end()) {
                int r = 0, col = 0;
                parseCellRef(c.attribute("r").value(), r, col);
                const Master& m = it->second;
                // The text moves by the distance from the master: with A2*2 in B2, the follower in
                // B5 is 3 rows down and gets A5*2. The master itself is rendered with offset 0.
                std::string text = m.f->render([&](Ref& ref) { shiftForCopy(ref, r - m.row, col - m.col); });
                f.text().set(text.c_str());
            }
            // Without these attributes the cell holds an ordinary formula; left as "shared", it
            // would be treated by nodeValue as one it cannot compute.
            f.remove_attribute("t");
            f.remove_attribute("ref");
            f.remove_attribute("si");
        }
    }

    // Built when first needed for the active sheet and again after a change of sheet. Code that
    // renumbers or adds rows outside makeCell must call dropRowCache, or lookups find nodes under
    // their old numbers.
    std::map<int, pugi::xml_node>& rows() {
        if (rowCacheSheet != active) {
            rowCache.clear();
            loadSheet(active);
            for (pugi::xml_node row : sheetData(active).children("row")) rowCache[row.attribute("r").as_int()] = row;
            rowCacheSheet = active;
        }
        return rowCache;
    }
    void dropRowCache() { rowCacheSheet = -1; rowCache.clear(); }

    pugi::xml_node findCell(int row, int col) {
        auto& rs = rows();
        auto it = rs.find(row);
        if (it == rs.end()) return {};
        for (pugi::xml_node c : it->second.children("c"))
            if (cellColumn(c) == col) return c;
        return {};
    }

    pugi::xml_node makeCell(int row, int col) {
        auto& rs = rows();
        pugi::xml_node data = sheetData(active);
        auto it = rs.find(row);
        pugi::xml_node rowNode;
        if (it != rs.end()) {
            rowNode = it->second;
        } else {
            // Rows have to stay in ascending order in the file. With rows 2 and 7 present, a new
            // row 5 goes before 7; past the last row it is appended. The cells of a row are kept
            // in order the same way below.
            auto after = rs.upper_bound(row);
            rowNode = after == rs.end() ? data.append_child("row") : data.insert_child_before("row", after->second);
            rowNode.append_attribute("r") = row;
            rs[row] = rowNode;
        }
        for (pugi::xml_node c : rowNode.children("c")) {
            int cc = cellColumn(c);
            if (cc == col) return c;
            if (cc > col) {
                pugi::xml_node n = rowNode.insert_child_before("c", c);
                n.append_attribute("r") = cellRefText(row, col).c_str();
                return n;
            }
        }
        pugi::xml_node n = rowNode.append_child("c");
        n.append_attribute("r") = cellRefText(row, col).c_str();
        return n;
    }

    // For a shared string the value is an index, and one outside the table reads as empty. For a
    // formula cell the result is the value stored last, not a fresh computation.
    std::string textOf(pugi::xml_node c) const {
        std::string t = c.attribute("t").value();
        if (t == "s") {
            long idx = c.child("v").text().as_llong(-1);
            return idx >= 0 && size_t(idx) < sharedStrings.size() ? sharedStrings[size_t(idx)] : std::string();
        }
        if (t == "inlineStr") return inlineText(c.child("is"));
        return c.child("v").text().get();
    }

    bool isDateCell(pugi::xml_node c) const {
        // A cell without a style attribute uses style 0. An index beyond the table counts as not a
        // date.
        int s = c.attribute("s").as_int(0);
        return s >= 0 && size_t(s) < dateStyle.size() && dateStyle[size_t(s)];
    }

    void readWorkbook();
    void fitRowHeights(int firstRow, int count);
    struct RowFit {
        // Used when the sheet gives no defaults of its own; widths holds the columns that differ.
        double defaultWidth = 8.43, lineHeight = 15;
        std::map<int, double> widths;
    };
    RowFit rowFit(int sheet);
    void fitRow(pugi::xml_node row, const RowFit& fit) const;
    int textLines(const std::string& utf8, int col, const RowFit& fit) const;
    bool wraps(pugi::xml_node c) const;
    void shiftFormulasOfSheet(int i, const std::string& sheetName, bool unqualifiedToo, int row, int count);
    std::vector<std::pair<int, int>> shiftRows(int a, int row, int count);
    void copyRows(int a, int row, int count, const std::vector<std::pair<int, int>>& rowMerges);
    int findMarkerRow(int sheet, pugi::xml_node& markerCell);
    std::vector<FillAction> fillActions(pugi::xml_node rowNode, const QStringList& columns,
                                        const XlsxTemplate::FillOptions& options, bool& any) const;
    void fillCells(pugi::xml_node rowNode, const std::vector<FillAction>& actions, const QVariantList& rec, int k,
                   const QVariant& zeroValue) const;
    void prepareForSave();
    void prepareParts(bool streamed);
    void computeValues();
    bool markStaleSheets();
    void computeSheetValues(int i, int fromRow, int toRow);
    void tidySheets();

    // Rows filled from a spool: made one at a time while the sheet is written.
    struct Pending {
        // Until the rows are made, this one row in the tree stands for n rows; what lies under it
        // has already moved down by n - 1.
        int markerRow = 0;
        int n = 0;
        std::shared_ptr<const RowSpool> rows;
        XlsxTemplate::FillOptions options;
        // Taken when the rows were given, so a later setZeroValue does not alter them.
        QVariant zero;
        std::vector<std::pair<int, int>> rowMerges;
    };
    std::map<int, Pending> pending;  // by sheet index
    void materialize(int sheet);
    // Operations that read or change cells of a sheet call this first: before it, the filled rows
    // exist in the spool but not in the tree.
    void settle(int sheet) { if (pending.count(sheet)) materialize(sheet); }
    void settleBeforeInsert(int sheet);

    // The values of filled rows other formulas name: per column, the number and kind of
    // each row's cell, the text only where a formula names a single cell of the column.
    struct KeptColumn {
        std::vector<double> number;
        std::vector<unsigned char> kind;
        bool wantText = false;
        std::unordered_map<int, std::string> text;
    };
    struct Stream {
        int first = 0, n = 0;
        int current = -1;  // the row being made, from 0
        bool done = false;
        // the row being made: its cells and their values so far, by column
        std::vector<pugi::xml_node> rowCells;
        // memo[col] counts only while known[col] is set; both are cleared for the next row.
        std::vector<CellValue> memo;
        std::vector<char> known;
        std::map<int, KeptColumn> kept;
    };
    std::map<int, Stream> streams;  // by sheet index, while a workbook is written
    void planKeptColumns(int sheet, Stream& s);
    CellValue generatedValue(int sheet, Stream& s, int row, int col);
    CellValue nodeValue(int sheet, int row, int col, pugi::xml_node c);
    void writeStreamed(const QString& path);
    void streamSheet(int sheet, ZipStream& z);

    // The marker row made as text, for a marker row of plain cells (each cell's reference
    // its first attribute, formulas of the ordinary kind, alone or with their value): the
    // bytes are those of the row copied, filled and printed by pugixml.
    struct PlannedCell {
        int col = 0;
        enum { Fixed, Filled, Formula } kind = Fixed;
        FillAction action;
        std::string ref0;      // the marker row's own cell reference
        std::string attrs;     // Filled, Formula: the printed attributes besides r and t
        std::string tail;      // Fixed: all that is printed after the r attribute
        CellValue value;       // Fixed: the cell's value
        int lines = 0;         // Fixed: the lines of its wrapped text, 0 when it does not wrap
        bool wraps = false;    // Filled: its style wraps text
        std::string formula0;  // Formula: the marker row's formula text
        std::string fAttrs0, fAttrs;  // Formula: its printed attributes in the marker row, in the copies
        std::unique_ptr<ParsedFormula> parsed;
        // Lives in the scratch document of the plan; writePlannedRow replaces its formula text for
        // the row being made and nodeValue evaluates it.
        pugi::xml_node node;   // Formula: a cell holding the row's formula, for its value
    };
    struct RowPlan {
        std::string r0;  // the marker row's own number text
        // the row's attributes, printed, in their order: r, the height's two (which a fitted
        // row changes in place, or adds at the end) and the others
        struct Attr { enum { R, Height, Custom, Other } kind; std::string printed; };
        std::vector<Attr> attrs;
        bool hasHeight = false, hasCustom = false;
        bool fitting = false;
        std::vector<PlannedCell> cells;
        // Owns the formula cells the planned cells point to, so it has to live as long as they do.
        // Elements printed just for their bytes pass through it and are removed again.
        pugi::xml_document scratch;
        // A height is formatted by pugixml once for each number of lines and then reused.
        std::map<int, std::string> heights;  // printed ht by lines
        // the row being made
        std::vector<CellContent> contents;
        std::vector<CellValue> formulaValues;
    };
    bool planRow(int sheet, pugi::xml_node tmpl, const std::vector<FillAction>& actions, bool fitting,
                 const RowFit& fit, RowPlan& plan);
    void writePlannedRow(int sheet, Stream& st, RowPlan& plan, const QVariantList& rec, int k, int rn,
                         const QVariant& zero, const RowFit& fit, std::string& out);

    // Formula values: cells by address per sheet, values computed so far.
    std::map<int, std::map<int, std::map<int, pugi::xml_node>>> cellIndex;
    // Results by sheet, row and column, so a cell named by many formulas is evaluated once. Filled
    // rows are not stored here but in the memo and the kept columns of their Stream.
    std::map<std::tuple<int, int, int>, CellValue> computed;
    // The cells whose formulas are being evaluated at this moment, one inside the other. Finding a
    // cell here again means a circle, and the size is the depth of the chain.
    std::set<std::tuple<int, int, int>> computing;
    int sheetIndex(const std::string& name) const {
        for (size_t i = 0; i < sheets.size(); ++i)
            if (sameSheetName(sheets[i].nameUtf8, name)) return int(i);
        return -1;
    }
    pugi::xml_node indexedCell(int sheet, int row, int col);
    CellValue valueOf(int sheet, int row, int col);
};

XlsxTemplate::Impl::RowFit XlsxTemplate::Impl::rowFit(int sheet) {
    RowFit fit;
    pugi::xml_node worksheet = sheetData(sheet).parent();
    if (pugi::xml_node fmt = worksheet.child("sheetFormatPr")) {
        if (fmt.attribute("defaultColWidth")) fit.defaultWidth = fmt.attribute("defaultColWidth").as_double();
        else if (fmt.attribute("baseColWidth")) fit.defaultWidth = fmt.attribute("baseColWidth").as_double() + 0.43;
    }
    if (pugi::xml_node fmt = worksheet.child("sheetFormatPr"))
        if (fmt.attribute("defaultRowHeight")) fit.lineHeight = std::max(12.0, fmt.attribute("defaultRowHeight").as_double());
    // One element may cover several columns: min 2, max 4, width 20 sets columns 2, 3 and 4. The
    // limit is the last column of a sheet, XFD.
    for (pugi::xml_node c : worksheet.child("cols").children("col"))
        for (int k = c.attribute("min").as_int(); k <= c.attribute("max").as_int() && k <= 16384; ++k)
            fit.widths[k] = c.attribute("width").as_double(fit.defaultWidth);
    return fit;
}

// Estimates lines by dividing the length by the characters that fit the column. Width 12 gives (12
// - 1) / 1.1 = 10 characters, so a text of 25 takes 3 lines. Each piece between line breaks is
// counted alone and an empty one still takes a line. A very narrow column counts as one unit wide,
// which keeps the divisor above zero.
int XlsxTemplate::Impl::textLines(const std::string& utf8, int col, const RowFit& fit) const {
    auto w = fit.widths.find(col);
    const double chars = std::max(1.0, (w == fit.widths.end() ? fit.defaultWidth : w->second) - 1.0) / 1.1;
    auto linesOf = [&](qsizetype units) { return std::max(1, int(std::ceil(double(units) / chars))); };
    int n = 0;
    if (std::all_of(utf8.begin(), utf8.end(), [](char ch) { return (unsigned char)ch < 0x80; })) {
        // plain ASCII: a byte is a character
        size_t from = 0;
        for (;;) {
            const size_t nl = utf8.find('\n', from);
            n += linesOf(qsizetype((nl == std::string::npos ? utf8.size() : nl) - from));
            if (nl == std::string::npos) break;
            from = nl + 1;
        }
    } else {
        // Outside ASCII the length is taken in UTF-16 units, as a letter with a diacritic has more
        // than one byte in UTF-8 and would count double.
        for (const QString& part : QString::fromStdString(utf8).split('\n')) n += linesOf(part.size());
    }
    return n;
}

bool XlsxTemplate::Impl::wraps(pugi::xml_node c) const {
    const int st = c.attribute("s").as_int(0);
    return st >= 0 && size_t(st) < wrapStyle.size() && wrapStyle[size_t(st)];
}

// The tallest wrapped text decides the height: 3 lines of 15 give 45. Marking the row as
// customHeight makes the spreadsheet keep that figure, and it also means a second call leaves the
// row alone.
void XlsxTemplate::Impl::fitRow(pugi::xml_node row, const RowFit& fit) const {
    if (row.attribute("customHeight").as_bool()) return;
    int lines = 1;
    for (pugi::xml_node c : row.children("c")) {
        if (!wraps(c)) continue;
        const std::string t = c.attribute("t").value();
        // Texts written or read as strings are measured; numbers and formula results do not
        // stretch a row.
        if (t != "inlineStr" && t != "s") continue;
        lines = std::max(lines, textLines(textOf(c), cellColumn(c), fit));
    }
    // One line fits the height the row already has, so the attributes stay as the model wrote
    // them.
    if (lines < 2) return;
    if (!row.attribute("ht")) row.append_attribute("ht");
    row.attribute("ht") = lines * fit.lineHeight;
    if (!row.attribute("customHeight")) row.append_attribute("customHeight");
    row.attribute("customHeight") = 1;
}

// Rows the writer filled grow with the lines of their wrapped texts, as a spreadsheet
// shows them after an "optimal height"; a row the model gave a height of its own keeps it.
// The lines are estimated from the column width in characters (a little narrower, for
// the proportional font) and the line breaks of the text.
void XlsxTemplate::Impl::fitRowHeights(int firstRow, int count) {
    if (count < 1 || wrapStyle.empty()) return;
    const RowFit fit = rowFit(active);
    for (pugi::xml_node row : sheetData(active).children("row")) {
        const int rn = row.attribute("r").as_int();
        if (rn < firstRow || rn >= firstRow + count) continue;
        fitRow(row, fit);
    }
}

// The first question about a sheet indexes its cells by row and column; later ones are two map
// lookups. A cell that is not in the file gives an empty node, which nodeValue takes as blank. The
// handles go stale when rows are moved or copied, so markStaleSheets clears the index before
// values are computed.
pugi::xml_node XlsxTemplate::Impl::indexedCell(int sheet, int row, int col) {
    auto it = cellIndex.find(sheet);
    if (it == cellIndex.end()) {
        loadSheet(sheet);
        auto& idx = cellIndex[sheet];
        for (pugi::xml_node r : sheetData(sheet).children("row")) {
            const int rn = r.attribute("r").as_int();
            for (pugi::xml_node c : r.children("c")) idx[rn][cellColumn(c)] = c;
        }
        it = cellIndex.find(sheet);
    }
    auto r = it->second.find(row);
    if (r == it->second.end()) return {};
    auto c = r->second.find(col);
    return c == r->second.end() ? pugi::xml_node() : c->second;
}

// Value of a cell by address, computed on demand: valueOf asks nodeValue, which evaluates a
// formula, which asks valueOf for the cells it names. The memo stops repeated work, and the set of
// cells in evaluation ends circles and very deep chains with an unknown value.
CellValue XlsxTemplate::Impl::valueOf(int sheet, int row, int col) {
    // While the workbook is streamed, the tree holds just the marker row of a filled range, so
    // addresses inside the range must be answered here and not from the cell index.
    if (!streams.empty()) {
        auto st = streams.find(sheet);
        if (st != streams.end() && row >= st->second.first && row < st->second.first + st->second.n)
            return generatedValue(sheet, st->second, row, col);
    }
    const auto key = std::make_tuple(sheet, row, col);
    if (auto it = computed.find(key); it != computed.end()) return it->second;
    if (computing.count(key)) return CellValue::unknown();  // a circular reference
    // A long chain of formulas each naming one further down stays within the stack: past
    // this depth the value is left to the spreadsheet.
    if (computing.size() > 200) return CellValue::unknown();
    const CellValue v = nodeValue(sheet, row, col, indexedCell(sheet, row, col));
    computed[key] = v;
    return v;
}

// Works from the node it is given, which need not be in the sheet: generatedValue passes cells of
// the row being made. Row and column serve to recognise the cell in computing. Nothing is stored
// in computed here, so callers keep the result themselves.
CellValue XlsxTemplate::Impl::nodeValue(int sheet, int row, int col, pugi::xml_node c) {
    const auto key = std::make_tuple(sheet, row, col);
    CellValue v;
    if (!c) {
        v = CellValue::blank();
    } else if (pugi::xml_node f = c.child("f")) {
        const char* text = f.text().get();
        const std::string kind = f.attribute("t").value();
        if (!kind.empty() && kind != "normal") {
            v = CellValue::unknown();  // array formulas and data tables are the spreadsheet's
        } else if (!*text) {
            v = CellValue::unknown();  // a shared formula's follower on a sheet left as it was
        } else {
            // Present only during the evaluation. NeedsRowsInMemory thrown from inside skips the
            // erase below, which is why finishWorkbook empties the whole set before it starts
            // again.
            computing.insert(key);
            v = evaluateFormula(text, [&](const std::string& name, int r, int k) {
                const int s = name.empty() ? sheet : sheetIndex(name);
                return s < 0 ? CellValue::unknown() : valueOf(s, r, k);
            });
            computing.erase(key);
        }
    } else {
        const std::string t = c.attribute("t").value();
        pugi::xml_node val = c.child("v");
        if (t == "s" || t == "inlineStr" || t == "str") v = CellValue::ofText(textOf(c));
        else if (t == "b") v = CellValue::ofBool(val.text().as_int() != 0);
        else if (t == "e") v = CellValue::unknown();
        else if (!val || !*val.text().get()) v = CellValue::blank();
        else v = CellValue::of(val.text().as_double());
    }
    return v;
}

// A cell of a filled row while the sheet is written: the row being made answers from its
// own cells, rows made before from the kept columns. Anything else (a row not made yet, a
// column nobody was expected to name) sends the workbook to the in-memory writer.
CellValue XlsxTemplate::Impl::generatedValue(int sheet, Stream& s, int row, int col) {
    // With first 10 and current 3, row 13 is the row being made and answers from its own cells,
    // row 11 (k = 1) comes from the kept columns, and row 14 does not exist yet and throws.
    const int k = row - s.first;
    if (!s.done && k == s.current) {
        // A column beyond the last cell of the marker row has no slot in the vectors; it evaluates
        // as blank and is not remembered.
        const bool inRow = col >= 0 && size_t(col) < s.rowCells.size();
        if (inRow && s.known[size_t(col)]) return s.memo[size_t(col)];
        const auto key = std::make_tuple(sheet, row, col);
        if (computing.count(key)) return CellValue::unknown();
        if (computing.size() > 200) return CellValue::unknown();
        const CellValue v = nodeValue(sheet, row, col, inRow ? s.rowCells[size_t(col)] : pugi::xml_node());
        if (inRow) {
            // Formulas of one row may name each other in either direction; the first question
            // evaluates the cell and later ones, storeFormulaValue's included, find the result
            // here.
            s.memo[size_t(col)] = v;
            s.known[size_t(col)] = 1;
        }
        return v;
    }
    // After the last row the index no longer matters, as the kept columns then cover the whole
    // range.
    if (s.done || (s.current >= 0 && k < s.current)) {
        auto kc = s.kept.find(col);
        if (kc == s.kept.end()) throw NeedsRowsInMemory{};
        const KeptColumn& kept = kc->second;
        CellValue v;
        v.kind = CellValue::Kind(kept.kind[size_t(k)]);
        v.number = kept.number[size_t(k)];
        // Only a single cell's text is ever read; in a range (a sum) a text just passes.
        if (v.kind == CellValue::Text && kept.wantText) {
            auto t = kept.text.find(k);
            if (t != kept.text.end()) v.text = t->second;
        }
        return v;
    }
    throw NeedsRowsInMemory{};
}

// What some readers reject or warn about, on the sheets written again: an inline-string
// cell without text (the cell keeps its style, without a value), a <dimension> that does
// not cover the cells, an empty <workbookProtection/>.
void XlsxTemplate::Impl::tidySheets() {
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (!dirty.count(sheets[i].part)) continue;
        pugi::xml_node data = sheetData(int(i));
        // Zero means nothing found yet, as real rows and columns start at 1; a sheet without cells
        // ends with the reference A1.
        int r1 = 0, r2 = 0, c1 = 0, c2 = 0;
        for (pugi::xml_node row : data.children("row"))
            for (pugi::xml_node c : row.children("c")) {
                tidyCell(c);
                int r = 0, col = 0;
                if (!parseCellRef(c.attribute("r").value(), r, col)) continue;
                if (!r1 || r < r1) r1 = r;
                if (r > r2) r2 = r;
                if (!c1 || col < c1) c1 = col;
                if (col > c2) c2 = col;
            }
        // Rows still to be made from a spool lie under the marker row.
        if (auto p = pending.find(int(i)); p != pending.end() && r1) r2 = std::max(r2, p->second.markerRow + p->second.n - 1);
        pugi::xml_node worksheet = data.parent();
        pugi::xml_node dim = worksheet.child("dimension");
        if (!dim) {
            // The dimension element belongs directly after sheetPr, or first when the sheet has
            // none, so the insertion point is searched past it.
            pugi::xml_node before = worksheet.first_child();
            while (before && std::string(before.name()) == "sheetPr") before = before.next_sibling();
            dim = before ? worksheet.insert_child_before("dimension", before) : worksheet.append_child("dimension");
        }
        if (!dim.attribute("ref")) dim.append_attribute("ref");
        const std::string ref = r1 ? (r1 == r2 && c1 == c2 ? cellRefText(r1, c1)
                                                          : cellRefText(r1, c1) + ":" + cellRefText(r2, c2))
                                   : std::string("A1");
        dim.attribute("ref") = ref.c_str();
    }
    pugi::xml_node wb = doc(workbookPart)->child("workbook");
    if (pugi::xml_node p = wb.child("workbookProtection"); p && !p.first_attribute() && !p.first_child()) {
        wb.remove_child(p);
        dirty.insert(workbookPart);
    }
}

// Sheets whose formulas name a changed sheet are stale too; false when nothing changed.
bool XlsxTemplate::Impl::markStaleSheets() {
    std::set<std::string> changedNames;
    for (const Sheet& sh : sheets)
        if (valuesChanged.count(sh.part)) {
            std::string low = sh.nameUtf8;
            for (auto& ch : low) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            changedNames.insert(low);
        }
    if (changedNames.empty()) return false;
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (valuesChanged.count(sheets[i].part)) continue;
        const std::string* bytes = raw(sheets[i].part);
        // A sheet without formulas cannot depend on another one. This and the search by name work
        // on the raw bytes, so sheets that turn out not to be concerned are not parsed.
        if (!bytes || bytes->find("<f") == std::string::npos) continue;
        std::string low = *bytes;
        for (auto& ch : low) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        bool names = false;
        for (const std::string& n : changedNames) {
            // In a quoted sheet name an apostrophe is doubled: a sheet called year's appears in
            // formulas as 'year''s'!. Names with characters that XML escapes could look different
            // in the bytes, so for those the sheet is taken as concerned without a match.
            std::string quoted;
            for (char ch : n) { quoted += ch; if (ch == '\'') quoted += '\''; }
            names = names || low.find(n + "!") != std::string::npos || low.find(quoted + "'!") != std::string::npos ||
                    n.find_first_of("&<>\"'") != std::string::npos;
        }
        if (names) touch(int(i));
    }
    // Followers of shared formulas have no text of their own and would evaluate to unknown, so
    // they are written out before the values are computed. The index and results of earlier work
    // are then dropped, as cells may have changed since.
    for (size_t i = 0; i < sheets.size(); ++i)
        if (valuesChanged.count(sheets[i].part)) expandShared(int(i));
    cellIndex.clear();
    computed.clear();
    return true;
}

// The formulas of rows fromRow..toRow of sheet i get the values the writer computes.
void XlsxTemplate::Impl::computeSheetValues(int i, int fromRow, int toRow) {
    // The row limits let streamSheet compute the rows above the filled range before it and those
    // below after it; the filled rows themselves get their values while they are made. Cells
    // without a formula are passed over.
    for (pugi::xml_node row : sheetData(i).children("row")) {
        const int rn = row.attribute("r").as_int();
        if (rn < fromRow || rn > toRow) continue;
        for (pugi::xml_node c : row.children("c")) {
            pugi::xml_node f = c.child("f");
            if (!f) continue;
            int r = 0, col = 0;
            parseCellRef(c.attribute("r").value(), r, col);
            storeFormulaValue(c, f, valueOf(i, r, col));
        }
    }
}

void XlsxTemplate::Impl::computeValues() {
    if (!markStaleSheets()) return;
    for (size_t i = 0; i < sheets.size(); ++i)
        if (valuesChanged.count(sheets[i].part)) computeSheetValues(int(i), INT_MIN, INT_MAX);
}

void XlsxTemplate::Impl::readWorkbook() {
    // The usual place, used unless the root relationships name another one.
    workbookPart = "xl/workbook.xml";
    // Relationship types are compared by their ending, because the part in front differs between
    // the transitional and the strict form of the format.
    if (pugi::xml_document* rels = doc("_rels/.rels"))
        for (pugi::xml_node r : rels->child("Relationships").children("Relationship"))
            if (endsWith(r.attribute("Type").value(), "/officeDocument"))
                workbookPart = resolveTarget("", r.attribute("Target").value());
    pugi::xml_document* wb = doc(workbookPart);
    if (!wb || !wb->child("workbook"))
        throw XlsxError(QString("\rFisierul %1 nu este un registru Excel (.xlsx) valid.").arg(modelPath));
    std::map<std::string, std::pair<std::string, std::string>> rels;  // id -> (type, part)
    if (pugi::xml_document* r = doc(relsPathOf(workbookPart)))
        for (pugi::xml_node n : r->child("Relationships").children("Relationship"))
            rels[n.attribute("Id").value()] = {n.attribute("Type").value(),
                                                resolveTarget(workbookPart, n.attribute("Target").value())};
    for (pugi::xml_node s : wb->child("workbook").child("sheets").children("sheet")) {
        auto it = rels.find(relIdAttribute(s).value());
        // Only worksheets get a number; a chart sheet in the list is passed over, so sheet numbers
        // count worksheets and may differ from the position of the tab.
        if (it == rels.end() || !endsWith(it->second.first, "/worksheet")) continue;
        Sheet sh;
        sh.nameUtf8 = s.attribute("name").value();
        sh.name = QString::fromStdString(sh.nameUtf8);
        sh.part = it->second.second;
        sheets.push_back(sh);
    }
    if (sheets.empty())
        throw XlsxError(QString("\rFisierul %1 nu are nicio foaie de calcul.").arg(modelPath));
    // Both parts are copied into plain vectors and their trees dropped; since they are not
    // changed, their original bytes go into the result. A workbook may lack either one: the
    // vectors then stay empty and lookups fall back to an empty text or a false answer.
    for (auto& [id, tp] : rels) {
        if (endsWith(tp.first, "/sharedStrings")) {
            if (pugi::xml_document* ss = doc(tp.second)) {
                for (pugi::xml_node si : ss->child("sst").children("si")) sharedStrings.push_back(inlineText(si));
                docs.erase(tp.second);  // only read
            }
        } else if (endsWith(tp.first, "/styles")) {
            if (pugi::xml_document* st = doc(tp.second)) {
                pugi::xml_node ss = st->child("styleSheet");
                std::map<int, bool> custom;
                for (pugi::xml_node f : ss.child("numFmts").children("numFmt"))
                    custom[f.attribute("numFmtId").as_int()] = customDateFormat(f.attribute("formatCode").value());
                for (pugi::xml_node xf : ss.child("cellXfs").children("xf")) {
                    int id = xf.attribute("numFmtId").as_int(0);
                    // A format code given in the file decides over the built-in meaning of the
                    // same number.
                    auto c = custom.find(id);
                    dateStyle.push_back(c != custom.end() ? c->second : builtinDateFormat(id));
                    wrapStyle.push_back(xf.child("alignment").attribute("wrapText").as_bool());
                }
                docs.erase(tp.second);
            }
        }
    }
}

// Moves the references to the sheet called name inside the formulas of sheet i. References without
// a sheet prefix belong to sheet i itself, so they count only when unqualifiedToo says that i is
// the sheet receiving the rows.
void XlsxTemplate::Impl::shiftFormulasOfSheet(int i, const std::string& name, bool unqualifiedToo, int row, int count) {
    // A range lying on the copied row alone grows in the other rows' formulas (a total
    // over the filled rows), not in the copied row's own (it is copied with the row).
    bool grow = true;
    auto edit = [&](Ref& r) {
        if ((r.sheet.empty() && unqualifiedToo) || (!r.sheet.empty() && sameSheetName(r.sheet, name)))
            shiftForInsert(r, row, count, grow);
    };
    bool changed = false;
    for (pugi::xml_node rowNode : sheetData(i).children("row")) {
        // With 9 rows inserted after row 5, a total SUM(C5:C5) in another row becomes SUM(C5:C14).
        // The same text inside row 5 stays, because each copy has to sum its own row.
        grow = !(unqualifiedToo && rowNode.attribute("r").as_int() == row);
        for (pugi::xml_node c : rowNode.children("c")) {
            pugi::xml_node f = c.child("f");
            if (!f) continue;
            const char* t = f.text().get();
            if (*t) {
                ParsedFormula pf(t);
                if (pf.hasRefs()) {
                    std::string n = pf.render(edit);
                    // Comparing first keeps a sheet whose formulas stay the same out of dirty, so
                    // its original bytes are written.
                    if (n != t) { f.text().set(n.c_str()); changed = true; }
                }
            }
            // An array formula states the range it fills, and that range has to move together with
            // the cell.
            if (unqualifiedToo && f.attribute("ref")) {
                std::string n = shiftRangeListForInsert(f.attribute("ref").value(), row, count, false);
                f.attribute("ref").set_value(n.c_str());
            }
        }
    }
    if (changed) touch(i);
}

void XlsxTemplate::Impl::prepareForSave() { prepareParts(false); }

// Streamed: the sheets' values are computed, and the sheets serialised, as they are
// written; the other parts are ready here.
void XlsxTemplate::Impl::prepareParts(bool streamed) {
    // The formulas of changed sheets get the values the writer can compute; the others
    // lose their stale results and the spreadsheet computes them when it opens the file.
    if (streamed) markStaleSheets();
    else computeValues();
    tidySheets();
    // The calculation chain lists formula cells by address: dropped, it is rebuilt on open.
    std::string chain;
    if (pugi::xml_document* r = doc(relsPathOf(workbookPart))) {
        pugi::xml_node rels = r->child("Relationships");
        // The next node is fetched before the removal, as a removed node can no longer lead to its
        // neighbour.
        for (pugi::xml_node n = rels.first_child(); n;) {
            pugi::xml_node next = n.next_sibling();
            if (endsWith(n.attribute("Type").value(), "/calcChain")) {
                chain = resolveTarget(workbookPart, n.attribute("Target").value());
                rels.remove_child(n);
                dirty.insert(relsPathOf(workbookPart));
            }
            n = next;
        }
    }
    if (!chain.empty()) {
        auto it = entryIndex.find(chain);
        if (it != entryIndex.end()) {
            // Leaving the entry in while its relationship and content type are gone would make the
            // package inconsistent, so the three are removed together.
            entries.erase(entries.begin() + long(it->second));
            entryIndex.clear();
            for (size_t k = 0; k < entries.size(); ++k) entryIndex[entries[k].name] = k;
        }
        if (pugi::xml_document* ct = doc("[Content_Types].xml")) {
            pugi::xml_node types = ct->child("Types");
            // Content types list part names with a leading slash, entries without one.
            std::string partName = "/" + chain;
            for (pugi::xml_node o = types.first_child(); o;) {
                pugi::xml_node next = o.next_sibling();
                if (partName == o.attribute("PartName").value()) types.remove_child(o);
                o = next;
            }
            dirty.insert("[Content_Types].xml");
        }
    }
    // Full recalculation when the workbook is opened.
    pugi::xml_node wb = doc(workbookPart)->child("workbook");
    pugi::xml_node calc = wb.child("calcPr");
    if (!calc) {
        // calcPr has a fixed place among the children of the workbook: after the last of these
        // that is present. Going through them in file order leaves that one in after.
        pugi::xml_node after;
        for (const char* n : {"sheets", "functionGroups", "externalReferences", "definedNames"})
            if (pugi::xml_node x = wb.child(n)) after = x;
        calc = after ? wb.insert_child_after("calcPr", after) : wb.append_child("calcPr");
    }
    if (!calc.attribute("fullCalcOnLoad")) calc.append_attribute("fullCalcOnLoad");
    calc.attribute("fullCalcOnLoad") = "1";
    dirty.insert(workbookPart);

    std::set<std::string> sheetParts;
    for (const Sheet& sh : sheets) sheetParts.insert(sh.part);
    for (const std::string& part : dirty) {
        // These sheets still lack their computed values, and a pending one its rows; writeStreamed
        // produces their XML when it reaches their entry.
        if (streamed && sheetParts.count(part)) continue;
        auto it = docs.find(part);
        auto e = entryIndex.find(part);
        if (it == docs.end() || e == entryIndex.end()) continue;
        entries[e->second].data = serialize(*it->second, entries[e->second].data.size());
    }
}

// The columns of a spool-filled range that formulas name, so their values are kept while
// the rows are made. A formula of the copied row naming its own row needs none.
void XlsxTemplate::Impl::planKeptColumns(int sheet, Stream& st) {
    // Finds out which columns of the filled range need their values after the row is gone.
    // Formulas of the loaded sheets are walked through and, where a reference meets the range, the
    // columns it spans are kept. Must run after markStaleSheets, which loads the sheets naming a
    // changed one and writes their shared formulas out.
    const int first = st.first, last = st.first + st.n - 1;
    std::set<int> templateCols;
    pugi::xml_node tmpl;
    for (pugi::xml_node r : sheetData(sheet).children("row"))
        if (r.attribute("r").as_int() == first) { tmpl = r; break; }
    for (pugi::xml_node c : tmpl.children("c")) templateCols.insert(cellColumn(c));
    auto keep = [&](int c1, int c2, bool single) {
        // A column without a cell in the marker row has none in the copies either, so a reference
        // as wide as A:XFD keeps no more columns than the row has cells.
        for (int c : templateCols) {
            if (c < c1 || c > c2) continue;
            KeptColumn& k = st.kept[c];
            k.wantText = k.wantText || single;
        }
    };
    for (size_t j = 0; j < sheets.size(); ++j) {
        if (docs.find(sheets[j].part) == docs.end()) continue;
        for (pugi::xml_node r : sheetData(int(j)).children("row")) {
            const bool own = int(j) == sheet && r.attribute("r").as_int() == first;
            for (pugi::xml_node c : r.children("c")) {
                pugi::xml_node f = c.child("f");
                if (!f || !*f.text().get()) continue;
                // render serves here to visit the references; the text it returns is dropped.
                ParsedFormula(f.text().get()).render([&](Ref& ref) {
                    const int target = ref.sheet.empty() ? int(j) : sheetIndex(ref.sheet);
                    if (target != sheet) return;
                    // An end without row or column reaches to the edge: "A:C" gives rows 1 to
                    // INT_MAX, "3:5" gives columns 1 to 16384. The ends may be written in either
                    // order, hence min and max.
                    const int r1 = ref.a.row ? std::min(ref.a.row, ref.b.row ? ref.b.row : ref.a.row) : 1;
                    const int r2 = ref.a.row && ref.b.row ? std::max(ref.a.row, ref.b.row) : INT_MAX;
                    const int c1 = ref.a.col ? std::min(ref.a.col, ref.b.col ? ref.b.col : ref.a.col) : 1;
                    const int c2 = ref.a.col && ref.b.col ? std::max(ref.a.col, ref.b.col) : 16384;
                    const bool single = r1 == r2 && c1 == c2;
                    // In the marker row =C5*D5 in row 5 needs nothing kept, as copy k names row 5
                    // + k, the row being made. A fixed row ($) or another row, such as a running
                    // total that names the row above, does need kept values.
                    if (own) {
                        // the copies move relative rows with them
                        if (r1 == first && r2 == first && !ref.a.rowAbs && !ref.b.rowAbs) return;
                        keep(c1, c2, single);
                        return;
                    }
                    // A reference wholly above or below the range does not touch it: with rows 5
                    // to 104 filled, B2 is ignored and D104:D110 keeps column D.
                    if (r2 < first || r1 > last) return;
                    keep(c1, c2, single);
                });
            }
        }
    }
    // Sized for all rows at once and indexed by row offset, which costs about 9 bytes per row and
    // column; texts are stored only where they will be asked for.
    for (auto& [col, k] : st.kept) {
        k.number.assign(size_t(st.n), 0.0);
        k.kind.assign(size_t(st.n), (unsigned char)CellValue::Blank);
    }
}

namespace {

// Bytes pugixml prints as they are, in texts and attribute values alike.
bool plainXml(std::string_view s) {
    // An empty text is left to pugixml, which decides the form of an empty element. A false answer
    // costs just the slower printing, while a wrong true would put unescaped characters into the
    // sheet.
    if (s.empty()) return false;
    for (unsigned char ch : s)
        if (ch < 0x20 || ch == '&' || ch == '<' || ch == '>' || ch == '"' || ch == '\'') return false;
    return true;
}

CellContent textContent(std::string s) {
    if (s.empty()) return {};
    return {CellContent::Text, std::move(s)};
}

// As setCellValue writes a value.
CellContent valueContent(const QVariant& v) {
    // A change to one of these branches needs the same change in setCellValue; otherwise the look
    // of a cell would depend on whether its row could be planned.
    if (!v.isValid() || v.isNull()) return {};
    const int id = v.typeId();
    if (id == QMetaType::QDate) return {CellContent::Number, numberText(XlsxTemplate::dateSerial(v.toDate()))};
    if (id == QMetaType::QDateTime) {
        QDateTime dt = v.toDateTime();
        double x = XlsxTemplate::dateSerial(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
        return {CellContent::Number, numberText(x)};
    }
    if (id == QMetaType::Bool) return {CellContent::Bool, v.toBool() ? "1" : "0"};
    if (id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::UInt || id == QMetaType::ULongLong)
        return {CellContent::Number, v.toString().toStdString()};
    if (isNumberType(id)) return {CellContent::Number, numberText(v.toDouble())};
    return textContent(xmlSafe(v.toString()));
}

// As fillCells fills a cell of a record's field.
CellContent fieldContent(const FillAction& a, const QVariantList& rec, const QVariant& zeroValue) {
    // The record must be as wide as the column list the action was made from, as the index is used
    // directly.
    const QVariant& v = rec.at(a.column);
    const int id = v.typeId();
    if (id == QMetaType::QString) {
        const QString s = v.toString();
        if (a.date && isIsoDate(s)) return valueContent(QDate::fromString(s, Qt::ISODate));
        return textContent(xmlSafe(s));
    }
    if (id == QMetaType::QDate || id == QMetaType::QDateTime) return valueContent(v);
    // A Boolean is not a number type for isNumberType: true converts to 1 and is written as that
    // number, false converts to 0 and becomes the zero value.
    bool ok = false;
    double x = v.toDouble(&ok);
    if (!ok) x = 0;
    if (x != 0) return valueContent(isNumberType(id) ? v : QVariant(x));
    return valueContent(zeroValue);
}

// The value a reader of the filled cell finds (nodeValue on it).
CellValue contentValue(const CellContent& c) {
    switch (c.kind) {
    case CellContent::Number: return CellValue::of(std::strtod(c.text.c_str(), nullptr));
    case CellContent::Bool: return CellValue::ofBool(c.text == "1");
    case CellContent::Text: return CellValue::ofText(c.text);
    default: return CellValue::blank();
    }
}

// One element holding a text, printed by pugixml (for texts it would escape).
void printElement(pugi::xml_document& scratch, const char* name, const std::string& text, bool preserve,
                  std::string& out) {
    // The element is removed again after printing, so the scratch document does not fill up over
    // many rows.
    pugi::xml_node e = scratch.append_child(name);
    if (preserve) e.append_attribute("xml:space") = "preserve";
    e.text().set(text.c_str());
    StringWriter w;
    e.print(w, "", pugi::format_raw, pugi::encoding_utf8);
    scratch.remove_child(e);
    out += w.out;
}

void appendElement(pugi::xml_document& scratch, const char* name, const std::string& text, std::string& out) {
    // Most numbers and simple texts take the short way: v and 12 give <v>12</v> without building a
    // node.
    if (!plainXml(text)) return printElement(scratch, name, text, false, out);
    out += '<';
    out += name;
    out += '>';
    out += text;
    out += "</";
    out += name;
    out += '>';
}

// Attributes as pugixml prints them in an element: ` name="value"` each.
bool printedAttributes(pugi::xml_document& scratch, const std::vector<pugi::xml_attribute>& attrs, std::string& out) {
    // The attributes are copied to an element x, printed, and the frame is cut away: <x s="3"/>
    // has 10 characters, and the 6 from position 2 are the attribute with its leading space.
    // Without attributes the print is <x/> and the result empty. Any other shape returns false and
    // the row is not planned.
    pugi::xml_node bare = scratch.append_child("x");
    for (pugi::xml_attribute a : attrs) bare.append_copy(a);
    StringWriter w;
    bare.print(w, "", pugi::format_raw, pugi::encoding_utf8);
    scratch.remove_child(bare);
    if (w.out.size() < 4 || w.out.compare(0, 2, "<x") != 0 || w.out.compare(w.out.size() - 2, 2, "/>") != 0) return false;
    out = w.out.substr(2, w.out.size() - 4);
    return true;
}

// An element printed alone, and what comes after its first attribute (its name given).
bool printedAfterFirst(pugi::xml_node n, const char* first, std::string& rest) {
    // For <c r="B5" s="3"><v>7</v></c> and first "r", the rest is what follows "B5" with its
    // quote, so another reference can be put in front. False when r is not the first attribute or
    // is printed in an escaped form.
    StringWriter w;
    n.print(w, "", pugi::format_raw, pugi::encoding_utf8);
    const std::string head = std::string("<") + n.name() + " " + first + "=\"" + n.attribute(first).value() + "\"";
    if (w.out.compare(0, head.size(), head) != 0) return false;
    rest = w.out.substr(head.size());
    return true;
}

}  // namespace

// Works out once what stays the same in the filled rows: printed attributes, fixed cells, parsed
// formulas. False means the marker row has a shape this cannot reproduce byte for byte, and
// streamSheet then copies the row through pugixml. The sheet itself is not changed, so giving up
// halfway leaves nothing to undo.
bool XlsxTemplate::Impl::planRow(int sheet, pugi::xml_node tmpl, const std::vector<FillAction>& actions,
                                 bool fitting, const RowFit& fit, RowPlan& plan) {
    pugi::xml_attribute r = tmpl.attribute("r");
    if (!r || !plainXml(r.value())) return false;
    plan.r0 = r.value();
    // A row the model gave a height of its own keeps it.
    plan.fitting = fitting && !tmpl.attribute("customHeight").as_bool();
    for (pugi::xml_attribute a : tmpl.attributes()) {
        const std::string_view name = a.name();
        RowPlan::Attr at{RowPlan::Attr::Other, {}};
        if (name == "r") at.kind = RowPlan::Attr::R;
        else if (name == "ht") at.kind = RowPlan::Attr::Height, plan.hasHeight = true;
        else if (name == "customHeight") at.kind = RowPlan::Attr::Custom, plan.hasCustom = true;
        if (at.kind != RowPlan::Attr::R && !printedAttributes(plan.scratch, {a}, at.printed)) return false;
        plan.attrs.push_back(std::move(at));
    }
    size_t j = 0;
    for (pugi::xml_node c = tmpl.first_child(); c; c = c.next_sibling(), ++j) {
        // Something other than a cell between the cells, a comment for instance, cannot be
        // reproduced from the list of cells.
        if (c.type() != pugi::node_element || std::string_view(c.name()) != "c" || j >= actions.size()) return false;
        pugi::xml_attribute cr = c.first_attribute();
        if (!cr || std::string_view(cr.name()) != "r" || !plainXml(cr.value())) return false;
        PlannedCell pc;
        pc.col = cellColumn(c);
        pc.ref0 = cr.value();
        pc.action = actions[j];
        pugi::xml_node f = c.child("f");
        if (f) {
            // a formula alone or followed by its value, without attributes
            pugi::xml_node second = f.next_sibling();
            if (c.first_child() != f || f.attribute("t") || !*f.text().get() || f.first_child().next_sibling() ||
                (second && (std::string_view(second.name()) != "v" || second.next_sibling())))
                return false;
            // the copies lose a shared formula's range
            std::vector<pugi::xml_attribute> all, copied;
            for (pugi::xml_attribute a : f.attributes()) {
                all.push_back(a);
                if (std::string_view(a.name()) != "ref") copied.push_back(a);
            }
            if (!printedAttributes(plan.scratch, all, pc.fAttrs0) || !printedAttributes(plan.scratch, copied, pc.fAttrs))
                return false;
            // fitRow would measure such a cell, but writePlannedRow measures just fixed and filled
            // ones, so the row is left to the slower way to get the same height.
            if (wraps(c)) {
                const std::string t = c.attribute("t").value();
                if (t == "inlineStr" || t == "s") return false;
            }
            pc.kind = PlannedCell::Formula;
            pc.formula0 = f.text().get();
            pc.parsed = std::make_unique<ParsedFormula>(pc.formula0);
            pc.node = plan.scratch.append_child("c");
            pc.node.append_child("f").text().set(pc.formula0.c_str());
        } else if (pc.action.kind != 0) {
            pc.kind = PlannedCell::Filled;
            pc.wraps = wraps(c);
        } else {
            pc.kind = PlannedCell::Fixed;
            // Row 0 is enough, as the row matters only to a formula and this cell has none. The
            // value holds for all filled rows, so it is found once.
            pc.value = nodeValue(sheet, 0, pc.col, c);
            const std::string t = c.attribute("t").value();
            if (wraps(c) && (t == "inlineStr" || t == "s")) pc.lines = textLines(textOf(c), pc.col, fit);
            // Tidied and printed as a copy, so the cell of the marker row stays as it is in case
            // the rows are filled in memory after all.
            pugi::xml_node copy = plan.scratch.append_copy(c);
            tidyCell(copy);
            const bool ok = printedAfterFirst(copy, "r", pc.tail);
            plan.scratch.remove_child(copy);
            if (!ok) return false;
        }
        if (pc.kind != PlannedCell::Fixed) {
            // The type is left out because it depends on the value of the row; writePlannedRow
            // writes it where one is needed.
            std::vector<pugi::xml_attribute> kept;
            for (pugi::xml_attribute a = cr.next_attribute(); a; a = a.next_attribute())
                if (std::string_view(a.name()) != "t") kept.push_back(a);
            if (!printedAttributes(plan.scratch, kept, pc.attrs)) return false;
        }
        plan.cells.push_back(std::move(pc));
    }
    return j == actions.size() && !plan.cells.empty();
}

// Makes row k in two passes. The first settles contents and values: fixed and filled cells at
// once, formulas afterwards, when the cells they may name are known. The second prints the row,
// since the height, an attribute of the opening tag, depends on the lines counted in the first.
void XlsxTemplate::Impl::writePlannedRow(int sheet, Stream& st, RowPlan& plan, const QVariantList& rec, int k,
                                         int rn, const QVariant& zero, const RowFit& fit, std::string& out) {
    // Values of the row before must not answer for this one.
    std::fill(st.rowCells.begin(), st.rowCells.end(), pugi::xml_node());
    std::fill(st.known.begin(), st.known.end(), 0);
    std::vector<CellContent>& contents = plan.contents;
    contents.resize(plan.cells.size());
    int lines = 1;
    for (size_t j = 0; j < plan.cells.size(); ++j) {
        PlannedCell& pc = plan.cells[j];
        const size_t col = size_t(pc.col);
        switch (pc.kind) {
        case PlannedCell::Fixed:
            st.memo[col] = pc.value;
            st.known[col] = 1;
            lines = std::max(lines, pc.lines);
            break;
        case PlannedCell::Filled: {
            // The running number starts at 1, so the first record, k = 0, gets 1.
            CellContent& c = contents[j];
            if (pc.action.kind == 1) c = {CellContent::Number, std::to_string(k + 1)};
            else c = fieldContent(pc.action, rec, zero);
            st.memo[col] = contentValue(c);
            st.known[col] = 1;
            if (pc.wraps && c.kind == CellContent::Text) lines = std::max(lines, textLines(c.text, pc.col, fit));
            break;
        }
        case PlannedCell::Formula:
            // The first row keeps the formula text unchanged. With the marker row 5 and k = 3,
            // C5*D5 becomes C8*D8.
            contents[j].text = k == 0 ? pc.formula0 : pc.parsed->render([&](Ref& ref) { shiftForCopy(ref, k, 0); });
            pc.node.first_child().text().set(contents[j].text.c_str());
            // known stays 0 for this column, so generatedValue evaluates the formula at the first
            // question, be it from the loop below or from another formula of the row.
            st.rowCells[col] = pc.node;
            break;
        }
    }
    std::vector<CellValue>& formulaValues = plan.formulaValues;
    formulaValues.clear();
    for (size_t j = 0; j < plan.cells.size(); ++j)
        if (plan.cells[j].kind == PlannedCell::Formula) formulaValues.push_back(valueOf(sheet, rn, plan.cells[j].col));
    // Saved while this is still the current row, as its cells are overwritten by the next one.
    // Rows and sheets written later read these entries.
    for (auto& [col, kept] : st.kept) {
        const CellValue v = valueOf(sheet, rn, col);
        kept.kind[size_t(k)] = (unsigned char)v.kind;
        kept.number[size_t(k)] = v.number;
        if (v.kind == CellValue::Text && kept.wantText) kept.text[k] = v.text;
    }

    const bool fitted = plan.fitting && lines >= 2;
    const std::string* height = nullptr;
    if (fitted) {
        auto h = plan.heights.find(lines);
        if (h == plan.heights.end()) {
            pugi::xml_node probe = plan.scratch.append_child("row");
            probe.append_attribute("ht") = lines * fit.lineHeight;
            h = plan.heights.emplace(lines, std::string(" ht=\"") + probe.attribute("ht").value() + "\"").first;
            plan.scratch.remove_child(probe);
        }
        height = &h->second;
    }
    out += "<row";
    // The attributes come out in the order of the marker row, with the height replaced in place;
    // attributes it lacks are added at the end, where append_attribute puts them in fitRow.
    for (const RowPlan::Attr& a : plan.attrs) {
        switch (a.kind) {
        case RowPlan::Attr::R:
            out += " r=\"";
            out += k == 0 ? plan.r0 : std::to_string(rn);
            out += '"';
            break;
        case RowPlan::Attr::Height: out += fitted ? *height : a.printed; break;
        case RowPlan::Attr::Custom: out += fitted ? std::string(" customHeight=\"1\"") : a.printed; break;
        case RowPlan::Attr::Other: out += a.printed; break;
        }
    }
    if (fitted && !plan.hasHeight) out += *height;
    if (fitted && !plan.hasCustom) out += " customHeight=\"1\"";
    out += '>';
    // formulaValues was filled in cell order, so one counter, moved at each formula cell, finds
    // the value that belongs to it.
    size_t fv = 0;
    for (size_t j = 0; j < plan.cells.size(); ++j) {
        const PlannedCell& pc = plan.cells[j];
        out += "<c r=\"";
        out += k == 0 ? pc.ref0 : cellRefText(rn, pc.col);
        out += '"';
        if (pc.kind == PlannedCell::Fixed) {
            out += pc.tail;
            continue;
        }
        out += pc.attrs;
        if (pc.kind == PlannedCell::Formula) {
            const CellValue& v = formulaValues[fv++];
            if (v.kind == CellValue::Text) out += " t=\"str\"";
            out += '>';
            const std::string& fa = k == 0 ? pc.fAttrs0 : pc.fAttrs;
            if (fa.empty()) {
                appendElement(plan.scratch, "f", contents[j].text, out);
            } else if (plainXml(contents[j].text)) {
                out += "<f";
                out += fa;
                out += '>';
                out += contents[j].text;
                out += "</f>";
            } else {
                // "<f>text</f>" escaped by pugixml, the attributes after its name
                std::string e;
                printElement(plan.scratch, "f", contents[j].text, false, e);
                out += "<f";
                out += fa;
                // The printed element begins with <f, which was already written together with the
                // attributes; the two characters are cut off.
                out += std::string_view(e).substr(2);
            }
            if (v.kind == CellValue::Number) appendElement(plan.scratch, "v", numberText(v.number), out);
            else if (v.kind == CellValue::Text) appendElement(plan.scratch, "v", v.text, out);
            out += "</c>";
            continue;
        }
        const CellContent& c = contents[j];
        switch (c.kind) {
        case CellContent::Empty: out += "/>"; break;
        case CellContent::Number: out += '>'; appendElement(plan.scratch, "v", c.text, out); out += "</c>"; break;
        case CellContent::Bool: out += " t=\"b\">"; appendElement(plan.scratch, "v", c.text, out); out += "</c>"; break;
        case CellContent::Text: {
            out += " t=\"inlineStr\"><is>";
            const bool preserve = c.text.front() == ' ' || c.text.back() == ' ' || c.text.find('\n') != std::string::npos;
            if (plainXml(c.text)) {
                out += preserve ? "<t xml:space=\"preserve\">" : "<t>";
                out += c.text;
                out += "</t>";
            } else {
                printElement(plan.scratch, "t", c.text, preserve, out);
            }
            out += "</is></c>";
            break;
        }
        }
    }
    out += "</row>";
}

// One sheet with rows from a spool: the model's rows above the marker row, the filled rows
// made one at a time (each a copy of the marker row, filled, measured, computed, tidied
// exactly as the in-memory writer does it), then the rows below.
void XlsxTemplate::Impl::streamSheet(int sheet, ZipStream& z) {
    // Writes the XML of one sheet in three pieces. The tree, holding only the marker row, is
    // serialised twice, once for what lies before that row and once for what lies after, and the
    // filled rows are made between the two.
    Pending& p = pending.at(sheet);
    Stream& st = streams.at(sheet);
    pugi::xml_document& doc = sheetDoc(sheet);
    pugi::xml_node data = sheetData(sheet);
    pugi::xml_node tmpl;
    for (pugi::xml_node r : data.children("row"))
        if (r.attribute("r").as_int() == p.markerRow) { tmpl = r; break; }
    if (!tmpl) throw NeedsRowsInMemory{};

    // Must precede the first serialisation, which carries these results. A formula here that names
    // a filled row throws, since none has been made yet.
    computeSheetValues(sheet, INT_MIN, p.markerRow - 1);
    // A random token keeps the marks from matching something the sheet already contains; they are
    // searched for in the serialised text.
    const QByteArray token = QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    const std::string before = "focuvia-rows-a-" + token.toStdString(), after = "focuvia-rows-b-" + token.toStdString(),
                      mergeMark = "focuvia-rows-m-" + token.toStdString();
    pugi::xml_node markA = data.insert_child_before(pugi::node_comment, tmpl);
    markA.set_value(before.c_str());
    pugi::xml_node markB = data.insert_child_after(pugi::node_comment, tmpl);
    markB.set_value(after.c_str());
    pugi::xml_node merges = data.parent().child("mergeCells"), markM;
    std::string mergeText;
    // The merges of the marker row are repeated for the rows under it, from k = 1, as its own are
    // still in the list. The list stands behind the rows, so a mark holds the place until the tail
    // is written.
    if (merges && !p.rowMerges.empty()) {
        pugi::xml_document scratch;
        StringWriter mw;
        for (int k = 1; k < p.n; ++k)
            for (auto [c1, c2] : p.rowMerges) {
                pugi::xml_node m = scratch.append_child("mergeCell");
                m.append_attribute("ref") = (cellRefText(p.markerRow + k, c1) + ":" + cellRefText(p.markerRow + k, c2)).c_str();
                m.print(mw, "", pugi::format_raw, pugi::encoding_utf8);
                scratch.remove_child(m);
            }
        mergeText = std::move(mw.out);
        int count = 0;
        for (pugi::xml_node m : merges.children("mergeCell")) { (void)m; ++count; }
        // With 2 merges in the sheet, 100 rows and 1 merge on the marker row, the count becomes 2
        // + 99 = 101.
        count += (p.n - 1) * int(p.rowMerges.size());
        if (!merges.attribute("count")) merges.append_attribute("count");
        merges.attribute("count") = count;
        markM = merges.append_child(pugi::node_comment);
        markM.set_value(mergeMark.c_str());
    }
    // The destructor takes the marks out on leaving, also when an exception leaves: the in-memory
    // path may then work on the same tree and must not write them.
    struct Marks {
        pugi::xml_node data, a, b, merges, m;
        ~Marks() {
            data.remove_child(a);
            data.remove_child(b);
            if (m) merges.remove_child(m);
        }
    } marks{data, markA, markB, merges, markM};
    {
        const std::string head = serialize(doc, 0);
        // Everything before the first mark is written; the marker row itself is not, as the first
        // record takes its place.
        const size_t at = head.find("<!--" + before + "-->");
        if (at == std::string::npos) throw NeedsRowsInMemory{};
        z.write(std::string_view(head).substr(0, at));
    }

    // The copies' formulas, as the rows are inserted.
    const std::vector<RowCellFormula> cells = rowCellFormulas(tmpl);
    int maxCol = 0;
    for (const RowCellFormula& t : cells) maxCol = std::max(maxCol, t.col);
    // One slot more than the highest column, so column numbers serve as indexes without an offset;
    // slot 0 stays unused.
    st.rowCells.assign(size_t(maxCol) + 1, pugi::xml_node());
    st.memo.assign(size_t(maxCol) + 1, CellValue{});
    st.known.assign(size_t(maxCol) + 1, 0);
    bool any = false;
    const std::vector<FillAction> actions = fillActions(tmpl, p.rows->columns(), p.options, any);
    const bool fitting = !wrapStyle.empty();
    const RowFit fit = fitting ? rowFit(sheet) : RowFit{};
    ZipWriter out(z);
    pugi::xml_document scratch;
    int k = 0;
    RowPlan plan;
    if (planRow(sheet, tmpl, actions, fitting, fit, plan)) {
        std::string text;
        p.rows->forEach([&](const QVariantList& rec) {
            // The rows below were moved for exactly n rows, and the kept columns have n entries,
            // so a further row would have no place.
            if (k >= p.n) throw XlsxError(QString("\rFisierul %1 nu a putut fi scris: randurile s-au schimbat.").arg(workingCopy));
            st.current = k;
            writePlannedRow(sheet, st, plan, rec, k, p.markerRow + k, p.zero, fit, text);
            // Rows gather until 64 KiB and go to the zip in one piece, which saves a call per row.
            if (text.size() >= (64u << 10)) {
                z.write(text);
                text.clear();
            }
            ++k;
        });
        z.write(text);
    } else p.rows->forEach([&](const QVariantList& rec) {
        if (k >= p.n) throw XlsxError(QString("\rFisierul %1 nu a putut fi scris: randurile s-au schimbat.").arg(workingCopy));
        // Removing a row leaves its memory with the document; the reset gives it back from time to
        // time. It falls between two rows, when no handle into the document is in use.
        if (k % 2048 == 0) scratch.reset();
        pugi::xml_node row = scratch.append_copy(tmpl);
        const int rn = p.markerRow + k;
        // The first record uses the marker row as it is; from the second on, numbers, references
        // and formulas move by k, as copyRows does it.
        if (k > 0) {
            row.attribute("r") = rn;
            size_t j = 0;
            for (pugi::xml_node c : row.children("c")) {
                const RowCellFormula& t = cells[j++];
                c.attribute("r") = cellRefText(rn, t.col).c_str();
                if (t.f) {
                    pugi::xml_node f = c.child("f");
                    f.text().set(t.f->render([&](Ref& r) { shiftForCopy(r, k, 0); }).c_str());
                    f.remove_attribute("ref");
                    f.remove_attribute("t");
                }
            }
        }
        if (any) fillCells(row, actions, rec, k, p.zero);
        if (fitting && k < p.n) fitRow(row, fit);
        // From here valueOf answers for this row. The current index, the emptied memo and the
        // cells have to be in place before the first formula is evaluated.
        st.current = k;
        std::fill(st.rowCells.begin(), st.rowCells.end(), pugi::xml_node());
        std::fill(st.known.begin(), st.known.end(), 0);
        {
            size_t j = 0;
            for (pugi::xml_node c : row.children("c")) st.rowCells[size_t(cells[j++].col)] = c;
        }
        {
            size_t j = 0;
            for (pugi::xml_node c : row.children("c")) {
                const int col = cells[j++].col;
                if (pugi::xml_node f = c.child("f")) storeFormulaValue(c, f, valueOf(sheet, rn, col));
            }
        }
        // After the formulas, so that a kept formula column finds its value in the memo.
        for (auto& [col, kept] : st.kept) {
            const CellValue v = valueOf(sheet, rn, col);
            kept.kind[size_t(k)] = (unsigned char)v.kind;
            kept.number[size_t(k)] = v.number;
            if (v.kind == CellValue::Text && kept.wantText) kept.text[k] = v.text;
        }
        for (pugi::xml_node c : row.children("c")) tidyCell(c);
        row.print(out, "", pugi::format_raw, pugi::encoding_utf8);
        scratch.remove_child(row);
        ++k;
    });
    // Fewer rows than announced would leave a gap before the rows below and blanks in the kept
    // columns, so it ends the writing too.
    if (k != p.n) throw XlsxError(QString("\rFisierul %1 nu a putut fi scris: randurile s-au schimbat.").arg(workingCopy));
    // From now on the whole range is answered from the kept columns. The cells are forgotten
    // because they belong to documents that end with this function.
    st.done = true;
    st.memo.clear();
    st.known.clear();
    st.rowCells.clear();

    // Totals under the rows can be computed only now. The second serialisation comes after it, so
    // that the tail carries them.
    computeSheetValues(sheet, p.markerRow + p.n, INT_MAX);
    std::string tail = serialize(doc, 0);
    const std::string endMark = "<!--" + after + "-->";
    const size_t at = tail.find(endMark);
    if (at == std::string::npos) throw NeedsRowsInMemory{};
    tail.erase(0, at + endMark.size());
    if (markM) {
        const std::string m = "<!--" + mergeMark + "-->";
        const size_t mat = tail.find(m);
        if (mat == std::string::npos) throw NeedsRowsInMemory{};
        tail.replace(mat, m.size(), mergeText);
    }
    z.write(tail);
}

void XlsxTemplate::Impl::writeStreamed(const QString& path) {
    // Comes first because it marks the stale sheets and writes their shared formulas out;
    // planKeptColumns reads those formulas, and the loop over the entries goes by dirty and
    // valuesChanged.
    prepareParts(true);
    streams.clear();
    // The streams of all pending sheets are set up before a sheet is written, as a formula in one
    // may name the filled rows of another.
    for (auto& [i, p] : pending) {
        Stream st;
        st.first = p.markerRow;
        st.n = p.n;
        planKeptColumns(i, st);
        streams[i] = std::move(st);
    }
    std::map<std::string, int> sheetOfPart;
    for (size_t i = 0; i < sheets.size(); ++i) sheetOfPart[sheets[i].part] = int(i);
    ZipStream z(path);
    // The order of the entries decides what can be computed: a sheet may name filled rows of a
    // sheet already written, while one that comes later makes generatedValue throw.
    for (const ZipEntry& e : entries) {
        auto si = sheetOfPart.find(e.name);
        const bool sheetChanged = si != sheetOfPart.end() && dirty.count(e.name) && docs.count(e.name);
        if (sheetChanged && pending.count(si->second)) {
            // The size is not known beforehand, so the fast packing level of large parts is used.
            z.begin(e.name, 1);
            streamSheet(si->second, z);
            z.end();
        } else if (sheetChanged) {
            if (valuesChanged.count(e.name)) computeSheetValues(si->second, INT_MIN, INT_MAX);
            const std::string xml = serialize(*docs[e.name], e.data.size());
            z.begin(e.name, packLevel(xml.size()));
            z.write(xml);
            z.end();
        } else {
            z.begin(e.name, packLevel(e.data.size()));
            z.write(e.data);
            z.end();
        }
    }
    z.finish();
    streams.clear();
}

// The rows of a spool filled in memory, as fillRows does it: the rows below were already
// moved when the spool was given.
void XlsxTemplate::Impl::materialize(int sheet) {
    auto it = pending.find(sheet);
    if (it == pending.end()) return;
    // Taken out of pending first, so the sheet counts as an ordinary one while it is filled.
    Pending p = std::move(it->second);
    pending.erase(it);
    // fitRowHeights works on the active sheet, so the selection is switched for the time of the
    // filling and put back at the end.
    const int saved = active;
    active = sheet;
    dropRowCache();
    // The first record uses the marker row itself: 100 records need 99 copies, a single one none.
    // The copies are made before filling, while the row still holds its field markers.
    copyRows(sheet, p.markerRow, p.n - 1, p.rowMerges);
    pugi::xml_node rowNode;
    for (pugi::xml_node r : sheetData(sheet).children("row"))
        if (r.attribute("r").as_int() == p.markerRow) { rowNode = r; break; }
    bool any = false;
    const std::vector<FillAction> actions = fillActions(rowNode, p.rows->columns(), p.options, any);
    if (any) {
        int k = 0;
        // Record k goes into the k-th row from the marker row; copyRows has put the copies
        // directly after it, so stepping to the next row suffices.
        p.rows->forEach([&](const QVariantList& rec) {
            if (!rowNode) return;
            fillCells(rowNode, actions, rec, k++, p.zero);
            rowNode = rowNode.next_sibling("row");
        });
    }
    fitRowHeights(p.markerRow, p.n);
    active = saved;
    dropRowCache();
}

// Rows inserted into a sheet move the references to it; in a pending marker row they
// would move before the row is copied rather than after, so such rows are filled first.
void XlsxTemplate::Impl::settleBeforeInsert(int sheet) {
    const std::string name = sheets[size_t(sheet)].nameUtf8;
    // Collected first and filled afterwards, because materialize removes entries from the map
    // being walked.
    std::vector<int> names;
    for (auto& [i, p] : pending) {
        if (i == sheet) { names.push_back(i); continue; }
        bool refers = false;
        for (pugi::xml_node r : sheetData(i).children("row")) {
            if (r.attribute("r").as_int() != p.markerRow) continue;
            for (pugi::xml_node c : r.children("c"))
                if (pugi::xml_node f = c.child("f"); f && *f.text().get())
                    ParsedFormula(f.text().get()).render([&](Ref& ref) {
                        if (!ref.sheet.empty() && sameSheetName(ref.sheet, name)) refers = true;
                    });
        }
        if (refers) names.push_back(i);
    }
    for (int i : names) materialize(i);
}

XlsxTemplate::XlsxTemplate() : d(std::make_unique<Impl>()) {}

XlsxTemplate::~XlsxTemplate() {
    if (!d->workingCopy.isEmpty()) releaseWorkingCopy(d->workingCopy);
}

// The new workbook is read completely before it replaces the old one, so an exception from a
// damaged file leaves the open one as it was. The working name is reserved after the reading, so a
// failed attempt uses none up. False means just that there is no such file.
bool XlsxTemplate::openTemplate(const QString& modelPath, const QString& tempFolder) {
    if (!QFileInfo(modelPath).isFile()) return false;
    auto fresh = std::make_unique<Impl>();
    fresh->modelPath = modelPath;
    fresh->entries = readZip(modelPath);
    for (size_t k = 0; k < fresh->entries.size(); ++k) fresh->entryIndex[fresh->entries[k].name] = k;
    fresh->readWorkbook();
    fresh->workingCopy = reserveWorkingCopy(tempFolder);
    fresh->open = true;
    if (!d->workingCopy.isEmpty()) releaseWorkingCopy(d->workingCopy);
    d = std::move(fresh);
    return true;
}

bool XlsxTemplate::isOpen() const { return d->open; }
QString XlsxTemplate::workingCopy() const { return d->workingCopy; }
int XlsxTemplate::sheetCount() const { return d->open ? int(d->sheets.size()) : 0; }
QString XlsxTemplate::sheetName(int n) const {
    d->require();
    return n >= 1 && n <= int(d->sheets.size()) ? d->sheets[size_t(n - 1)].name : QString();
}
int XlsxTemplate::activeSheet() const { return d->active + 1; }

void XlsxTemplate::selectSheet(int n) {
    d->require();
    // A number out of range leaves the selection as it is. The row cache needs no reset, as rows
    // compares the sheet it was built for.
    if (n >= 1 && n <= int(d->sheets.size())) d->active = n - 1;
}

// A sheet is mentioned in several places of the package, and they have to agree: the sheet list,
// defined names, views, relationships, content types and the zip entries. The relationship ids
// gathered from the sheet list lead to the parts, which are then removed everywhere else.
void XlsxTemplate::removeSheetsAfterFirst() {
    d->require();
    if (d->sheets.size() <= 1) return;
    pugi::xml_node wb = d->doc(d->workbookPart)->child("workbook");
    std::set<std::string> ids, parts;
    pugi::xml_node sheetsNode = wb.child("sheets");
    bool first = true;
    for (pugi::xml_node s = sheetsNode.child("sheet"); s;) {
        pugi::xml_node next = s.next_sibling("sheet");
        if (!first) {
            ids.insert(relIdAttribute(s).value());
            sheetsNode.remove_child(s);
        }
        first = false;
        s = next;
    }
    // Names local to a removed sheet, or referring to one, go with it.
    std::vector<std::string> removedNames;
    for (size_t i = 1; i < d->sheets.size(); ++i) removedNames.push_back(d->sheets[i].nameUtf8);
    if (pugi::xml_node names = wb.child("definedNames"))
        for (pugi::xml_node n = names.child("definedName"); n;) {
            pugi::xml_node next = n.next_sibling("definedName");
            // localSheetId counts sheets from 0, so a value above 0 belongs to a sheet that goes.
            bool drop = n.attribute("localSheetId") && n.attribute("localSheetId").as_int() > 0;
            ParsedFormula(n.text().get()).render([&](Ref& r) {
                for (const std::string& gone : removedNames)
                    if (!r.sheet.empty() && sameSheetName(r.sheet, gone)) drop = true;
            });
            if (drop) names.remove_child(n);
            n = next;
        }
    // The saved view may point at a tab that is gone, so it is set back to the first one.
    for (pugi::xml_node v : wb.child("bookViews").children("workbookView")) {
        if (v.attribute("activeTab")) v.attribute("activeTab") = 0;
        if (v.attribute("firstSheet")) v.attribute("firstSheet") = 0;
    }
    d->dirty.insert(d->workbookPart);
    if (pugi::xml_document* r = d->doc(relsPathOf(d->workbookPart))) {
        pugi::xml_node rels = r->child("Relationships");
        for (pugi::xml_node n = rels.first_child(); n;) {
            pugi::xml_node next = n.next_sibling();
            if (ids.count(n.attribute("Id").value())) {
                parts.insert(resolveTarget(d->workbookPart, n.attribute("Target").value()));
                rels.remove_child(n);
            }
            n = next;
        }
        d->dirty.insert(relsPathOf(d->workbookPart));
    }
    if (pugi::xml_document* ct = d->doc("[Content_Types].xml")) {
        pugi::xml_node types = ct->child("Types");
        for (pugi::xml_node o = types.first_child(); o;) {
            pugi::xml_node next = o.next_sibling();
            std::string pn = o.attribute("PartName").value();
            if (!pn.empty() && parts.count(pn.substr(1))) types.remove_child(o);
            o = next;
        }
        d->dirty.insert("[Content_Types].xml");
    }
    std::vector<ZipEntry> kept;
    for (ZipEntry& e : d->entries) {
        // A part takes its own relationships file with it; alone, that file would describe
        // something no longer there.
        bool drop = parts.count(e.name) > 0;
        for (const std::string& p : parts) drop = drop || e.name == relsPathOf(p);
        if (!drop) kept.push_back(std::move(e));
    }
    d->entries = std::move(kept);
    d->entryIndex.clear();
    for (size_t k = 0; k < d->entries.size(); ++k) d->entryIndex[d->entries[k].name] = k;
    // Forgotten in the bookkeeping too, or the save would look for parts without an entry.
    for (const std::string& p : parts) {
        d->docs.erase(p);
        d->dirty.erase(p);
        d->valuesChanged.erase(p);
    }
    d->sheets.resize(1);
    // Rows waiting for the first sheet are kept; those of the removed sheets, index 1 and up, are
    // dropped.
    d->pending.erase(d->pending.upper_bound(0), d->pending.end());
    d->active = 0;
    d->dropRowCache();
}

void XlsxTemplate::setZeroValue(const QVariant& value) { d->zero = value; }
QVariant XlsxTemplate::zeroValue() const { return d->zero; }

// A cell that is nothing but the marker takes the value with its type, so a number stays a number;
// a marker inside a longer text is replaced by the value's wording. Letter case is ignored for
// a-z. The result counts changed cells, not occurrences.
int XlsxTemplate::replaceMarker(const QString& marker, const QVariant& value) {
    d->require();
    d->settle(d->active);
    if (marker.isEmpty()) return 0;
    d->loadSheet(d->active);
    const QString m = lowerAZ(marker);
    const QString valueText = variantText(value);
    int changed = 0;
    for (pugi::xml_node row : d->sheetData(d->active).children("row"))
        for (pugi::xml_node c : row.children("c")) {
            // Formulas are not searched, even when their stored result contains the marker.
            if (c.child("f")) continue;
            const std::string raw = d->textOf(c);
            if (raw.empty()) continue;
            const QString t = QString::fromStdString(raw);
            const QString lt = lowerAZ(t);
            if (lt == m) {
                setCellValue(c, value);
                ++changed;
                continue;
            }
            if (!lt.contains(m)) continue;
            QString out;
            qsizetype from = 0;
            // Positions found in the lower-case text hold for the original, as lowerAZ keeps the
            // length. The search goes on behind the marker in the old text, so a value that itself
            // contains the marker is not replaced again.
            for (qsizetype at = lt.indexOf(m); at >= 0; at = lt.indexOf(m, from)) {
                out += t.mid(from, at - from);
                out += valueText;
                from = at + m.size();
            }
            out += t.mid(from);
            // The cell becomes a plain inline text with its style; separate formatting of parts of
            // the text is not carried over.
            setCellText(c, xmlSafe(out));
            ++changed;
        }
    if (changed) d->touch(d->active);
    return changed;
}

void XlsxTemplate::setCell(int row, int column, const QVariant& value) {
    d->require();
    d->settle(d->active);
    if (row < 1 || column < 1) return;
    // A missing row or cell is created, so a null value too leaves an empty cell at the address.
    setCellValue(d->makeCell(row, column), value);
    d->touch(d->active);
}

QString XlsxTemplate::cellText(int row, int column) const {
    d->require();
    // Although const, reading may fill waiting rows into the sheet first, which moves that sheet
    // to the in-memory way of writing.
    d->settle(d->active);
    pugi::xml_node c = d->findCell(row, column);
    return c ? QString::fromStdString(d->textOf(c)) : QString();
}

QString XlsxTemplate::cellFormula(int row, int column) const {
    d->require();
    d->settle(d->active);
    // A follower of a shared formula has no text of its own until the group is written out.
    d->expandShared(d->active);
    pugi::xml_node c = d->findCell(row, column);
    return c ? QString::fromUtf8(c.child("f").text().get()) : QString();
}

void XlsxTemplate::insertRows(int row, int count) {
    d->require();
    d->settle(d->active);
    // fillRows relies on this for one record or none, when it asks for 0 or -1 rows.
    if (count < 1 || row < 1) return;
    const int a = d->active;
    // The order matters: waiting rows that name this sheet are made while references still fit,
    // shared formulas are written out so each cell can move alone, then the rows below move away
    // and the copies take the freed places. With row 5 and count 3, the old row 6 becomes 9 and
    // the copies are rows 6 to 8.
    d->settleBeforeInsert(a);
    d->expandShared(a);
    const auto rowMerges = d->shiftRows(a, row, count);
    d->copyRows(a, row, count, rowMerges);
    d->dropRowCache();
    d->touch(a);
}

// Everything insertRows does but the copies of the row: the rows below, the references
// and ranges of the workbook move. Result: the merges lying on the row, copied with it.
std::vector<std::pair<int, int>> XlsxTemplate::Impl::shiftRows(int a, int row, int count) {
    Impl* d = this;
    const std::string name = d->sheets[size_t(a)].nameUtf8;
    pugi::xml_node data = d->sheetData(a);
    pugi::xml_node worksheet = data.parent();

    // Rows below move down.
    for (pugi::xml_node r : data.children("row")) {
        int rn = r.attribute("r").as_int();
        if (rn <= row) continue;
        r.attribute("r") = rn + count;
        for (pugi::xml_node c : r.children("c"))
            c.attribute("r") = cellRefText(rn + count, cellColumn(c)).c_str();
    }
    // References of this sheet's formulas and of other sheets naming it.
    d->shiftFormulasOfSheet(a, name, true, row, count);
    for (size_t i = 0; i < d->sheets.size(); ++i) {
        if (int(i) == a) continue;
        const std::string* raw = d->raw(d->sheets[i].part);
        if (!raw) continue;
        // The raw bytes are searched first, so sheets that do not name this one need no parsing. A
        // sheet already parsed is gone through in any case, because its tree may be newer than its
        // bytes.
        std::string lowRaw = *raw, lowName = name;
        for (auto& ch : lowRaw) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        for (auto& ch : lowName) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        std::string quotedName;
        for (char ch : lowName) { quotedName += ch; if (ch == '\'') quotedName += '\''; }
        // A name with characters the XML escapes is not searched for in the raw bytes.
        const bool escaped = name.find_first_of("&<>\"'") != std::string::npos;
        if (!escaped && lowRaw.find(lowName + "!") == std::string::npos &&
            lowRaw.find(quotedName + "'!") == std::string::npos && d->docs.find(d->sheets[i].part) == d->docs.end())
            continue;
        d->expandShared(int(i));
        d->shiftFormulasOfSheet(int(i), name, false, row, count);
    }
    if (pugi::xml_node names = d->doc(d->workbookPart)->child("workbook").child("definedNames")) {
        for (pugi::xml_node n : names.children("definedName")) {
            // Names are moved only where they state the sheet. Unlike merges, a range lying on the
            // copied row alone grows, so a name for the marker row covers the filled rows.
            ParsedFormula pf(n.text().get());
            if (!pf.hasRefs()) continue;
            std::string t = pf.render([&](Ref& r) {
                if (!r.sheet.empty() && sameSheetName(r.sheet, name)) shiftForInsert(r, row, count, true);
            });
            if (t != n.text().get()) { n.text().set(t.c_str()); d->dirty.insert(d->workbookPart); }
        }
    }

    // Ranges of the sheet: dimension, merges, formats, validations, links, filters, breaks.
    auto shiftAttr = [&](pugi::xml_node n, const char* attr, bool grow) {
        if (pugi::xml_attribute at = n.attribute(attr))
            at.set_value(shiftRangeListForInsert(at.value(), row, count, grow).c_str());
    };
    auto shiftText = [&](pugi::xml_node n) {
        if (!n) return;
        ParsedFormula pf(n.text().get());
        if (!pf.hasRefs()) return;
        std::string t = pf.render([&](Ref& r) {
            // Rules and validations belong to this sheet, so a reference without a prefix means it
            // as well.
            if (r.sheet.empty() || sameSheetName(r.sheet, name)) shiftForInsert(r, row, count, false);
        });
        n.text().set(t.c_str());
    };
    shiftAttr(worksheet.child("dimension"), "ref", true);
    std::vector<std::pair<int, int>> rowMerges;  // column spans of merges lying on the copied row
    pugi::xml_node merges = worksheet.child("mergeCells");
    for (pugi::xml_node m : merges.children("mergeCell")) {
        ParsedFormula pf(m.attribute("ref").value());
        bool single = false;
        pf.render([&](Ref& r) {
            // Such a merge is not stretched over the new rows; its columns are noted, and copyRows
            // or streamSheet repeats it in each copy. For B5:D5 the pair is 2 and 4.
            if (r.a.row == row && r.b.row == row) { single = true; rowMerges.push_back({r.a.col, r.b.col}); }
        });
        if (!single) shiftAttr(m, "ref", false);
    }
    for (pugi::xml_node cf : worksheet.children("conditionalFormatting")) {
        shiftAttr(cf, "sqref", true);
        for (pugi::xml_node rule : cf.children("cfRule"))
            for (pugi::xml_node f : rule.children("formula")) shiftText(f);
    }
    for (pugi::xml_node dv : worksheet.child("dataValidations").children("dataValidation")) {
        shiftAttr(dv, "sqref", true);
        shiftText(dv.child("formula1"));
        shiftText(dv.child("formula2"));
    }
    for (pugi::xml_node h : worksheet.child("hyperlinks").children("hyperlink")) shiftAttr(h, "ref", false);
    shiftAttr(worksheet.child("autoFilter"), "ref", false);
    for (pugi::xml_node b : worksheet.child("rowBreaks").children("brk")) {
        int id = b.attribute("id").as_int();
        // A break at the row itself moves too: with row 5 and count 3, id 5 becomes 8, behind the
        // last copy rather than between the copies.
        if (id >= row) b.attribute("id") = id + count;
    }
    return rowMerges;
}

// The copies of row `row` in rows row+1 .. row+count, each with its formulas moved as a
// copied cell's are, and with the merges lying on the row.
void XlsxTemplate::Impl::copyRows(int a, int row, int count, const std::vector<std::pair<int, int>>& rowMerges) {
    if (count < 1) return;
    pugi::xml_node data = sheetData(a);
    pugi::xml_node merges = data.parent().child("mergeCells");
    pugi::xml_node marker;
    for (pugi::xml_node r : data.children("row"))
        if (r.attribute("r").as_int() == row) { marker = r; break; }
    // The copies, each with its formulas moved as a copied cell's are.
    const std::vector<RowCellFormula> cells = rowCellFormulas(marker);
    // Each copy goes after the one before, which keeps the rows ascending. It is made from the
    // marker row and not from the previous copy, so the formula offset is k and does not add up.
    pugi::xml_node prev = marker;
    for (int k = 1; marker && k <= count; ++k) {
        pugi::xml_node copy = data.insert_copy_after(marker, prev);
        copy.attribute("r") = row + k;
        size_t j = 0;
        for (pugi::xml_node c : copy.children("c")) {
            const RowCellFormula& t = cells[j++];
            c.attribute("r") = cellRefText(row + k, t.col).c_str();
            if (t.f) {
                pugi::xml_node f = c.child("f");
                f.text().set(t.f->render([&](Ref& r) { shiftForCopy(r, k, 0); }).c_str());
                f.remove_attribute("ref");
                f.remove_attribute("t");
            }
        }
        prev = copy;
    }
    if (merges && !rowMerges.empty()) {
        // Merges are listed apart from the rows, so copying the cells does not bring them along;
        // one is added per copy and noted span, then the count is taken anew.
        for (int k = 1; k <= count; ++k)
            for (auto [c1, c2] : rowMerges)
                merges.append_child("mergeCell").append_attribute("ref") =
                    (cellRefText(row + k, c1) + ":" + cellRefText(row + k, c2)).c_str();
        int n = 0;
        for (pugi::xml_node m : merges.children("mergeCell")) { (void)m; ++n; }
        if (!merges.attribute("count")) merges.append_attribute("count");
        merges.attribute("count") = n;
    }
}

// Looks for the first cell, row by row, whose whole text is #dbf in either case, with spaces
// around it allowed. Returns its row and the cell, or 0 and the caller's untouched node. The
// length test comes first and spares most cells the conversion.
int XlsxTemplate::Impl::findMarkerRow(int sheet, pugi::xml_node& markerCell) {
    loadSheet(sheet);
    for (pugi::xml_node row : sheetData(sheet).children("row")) {
        for (pugi::xml_node c : row.children("c")) {
            QString t = QString::fromStdString(textOf(c)).trimmed();
            if (t.size() == 4 && lowerAZ(t) == "#dbf") { markerCell = c; break; }
        }
        if (markerCell) return row.attribute("r").as_int();
    }
    return 0;
}

std::vector<FillAction> XlsxTemplate::Impl::fillActions(pugi::xml_node rowNode, const QStringList& columns,
                                                        const FillOptions& options, bool& any) const {
    std::map<QString, int> byName;
    // Going backwards lets the first of several equal names win: for the columns ID, NAME, ID the
    // entry ID ends at 0.
    for (int i = int(columns.size()) - 1; i >= 0; --i) byName[columns.at(i).toUpper()] = i;
    QSet<QString> dateCols;
    for (const QString& c : options.dateColumns) dateCols.insert(c.toUpper());
    std::vector<FillAction> actions;
    any = false;
    // Cells with nothing to fill get an action of kind 0, so the list has one entry per cell and
    // fillCells can walk both in step. A name that is no column of the data leaves the cell's text
    // as it stands.
    for (pugi::xml_node c : rowNode.children("c")) {
        FillAction a;
        if (!c.child("f")) {
            const QString t = QString::fromStdString(textOf(c)).trimmed().toUpper();
            if (t == "%NRCRT") a.kind = 1;
            else if (t.startsWith('#')) {
                auto it = byName.find(t.mid(1));
                if (it != byName.end()) {
                    a.kind = 2;
                    a.column = it->second;
                    // Either the cell's number format or the caller's list of columns makes the
                    // field a date.
                    a.date = isDateCell(c) || dateCols.contains(t.mid(1));
                }
            }
        }
        any = any || a.kind != 0;
        actions.push_back(a);
    }
    return actions;
}

void XlsxTemplate::Impl::fillCells(pugi::xml_node rowNode, const std::vector<FillAction>& actions,
                                   const QVariantList& rec, int k, const QVariant& zeroValue) const {
    // The row must have the same cells in the same order as the one the actions were made from,
    // which holds for the marker row and its copies. fieldContent repeats these decisions for
    // planned rows and has to change with them.
    size_t j = 0;
    for (pugi::xml_node c : rowNode.children("c")) {
        const FillAction& a = actions[j++];
        if (a.kind == 1) {
            setCellNumber(c, std::to_string(k + 1));
        } else if (a.kind == 2) {
            const QVariant& v = rec.at(a.column);
            const int id = v.typeId();
            if (id == QMetaType::QString) {
                const QString s = v.toString();
                if (a.date && isIsoDate(s)) setCellValue(c, QDate::fromString(s, Qt::ISODate));
                else setCellText(c, xmlSafe(s));
            } else if (id == QMetaType::QDate || id == QMetaType::QDateTime) {
                setCellValue(c, v);
            } else {
                bool ok = false;
                // A null number, and a type that does not convert, count as 0 here, so they
                // receive the zero value and not a blank.
                double x = v.toDouble(&ok);
                if (!ok) x = 0;
                if (x != 0) setCellValue(c, isNumberType(id) ? v : QVariant(x));
                else setCellValue(c, zeroValue);
            }
        }
    }
}

int XlsxTemplate::fillRows(const ResultSet& rs, const FillOptions& options) {
    d->require();
    d->settle(d->active);
    pugi::xml_node markerCell;
    const int markerRow = d->findMarkerRow(d->active, markerCell);
    // Without a marker the sheet stays untouched, and the 0 tells the caller so.
    if (!markerCell) return 0;
    // Cleared before the rows are inserted, so the copies do not carry the marker.
    clearCell(markerCell);
    d->touch(d->active);

    const int n = rs.rowCount();
    insertRows(markerRow, n - 1);
    pugi::xml_node rowNode;
    for (pugi::xml_node r : d->sheetData(d->active).children("row"))
        if (r.attribute("r").as_int() == markerRow) { rowNode = r; break; }
    // Without data the marker row remains with its styles, but its field markers and formulas are
    // emptied so they do not show in the result.
    if (n == 0) {
        for (pugi::xml_node c : rowNode.children("c")) clearCell(c);
        return markerRow;
    }
    bool any = false;
    const std::vector<FillAction> actions = d->fillActions(rowNode, rs.columns(), options, any);
    for (int k = 0; k < n && rowNode; ++k, rowNode = rowNode.next_sibling("row")) {
        // Rows without a field to fill are still inserted, as copies of the marker row.
        if (!any) continue;
        d->fillCells(rowNode, actions, rs.row(k), k, d->zero);
    }
    d->fitRowHeights(markerRow, n);
    return markerRow;
}

int XlsxTemplate::fillRows(std::shared_ptr<const RowSpool> rows, const FillOptions& options) {
    d->require();
    d->settle(d->active);
    // A missing or empty spool goes the in-memory way, which empties the marker row.
    if (!rows || rows->count() < 1) return fillRows(ResultSet(rows ? rows->columns() : QStringList(), {}), options);
    // A sheet ends at row 1048576; more records than this could not be placed under one another.
    if (rows->count() > 1048575)
        throw XlsxError(QString("\rPrea multe randuri pentru o foaie de calcul (%1).").arg(rows->count()));
    pugi::xml_node markerCell;
    const int markerRow = d->findMarkerRow(d->active, markerCell);
    if (!markerCell) return 0;
    clearCell(markerCell);
    d->touch(d->active);
    Impl::Pending p;
    p.markerRow = markerRow;
    p.n = int(rows->count());
    p.rows = std::move(rows);
    p.options = options;
    p.zero = d->zero;
    // The rows below move now, so later edits see the final row numbers: 5 records push them down
    // by 4, the marker row taking the first record. The copies wait until the workbook is written.
    if (p.n > 1) {
        const int a = d->active;
        d->settleBeforeInsert(a);
        d->expandShared(a);
        p.rowMerges = d->shiftRows(a, markerRow, p.n - 1);
        d->dropRowCache();
        d->touch(a);
    }
    // Entered last: settleBeforeInsert fills what is pending for this sheet, and this range should
    // stay in the spool. An earlier one has been settled at the top, so none is overwritten.
    d->pending[d->active] = std::move(p);
    return markerRow;
}

QString XlsxTemplate::finishWorkbook() {
    d->require();
    const QString path = d->workingCopy;
    bool written = false;
    if (!d->pending.empty()) {
        // The streamed attempt adds to both sets before it can fail, so their state from before is
        // kept for a second start.
        const std::set<std::string> changedBefore = d->valuesChanged, dirtyBefore = d->dirty;
        try {
            d->writeStreamed(path);
            written = true;
        } catch (const NeedsRowsInMemory&) {
            // A formula needs filled rows in an order the stream cannot give them (a total
            // above its rows, a sheet naming a later one): the rows are filled in memory.
            // The sheets marked stale on the way are marked again from the same start.
            std::set<std::string> sheetParts;
            for (const Impl::Sheet& sh : d->sheets) sheetParts.insert(sh.part);
            d->valuesChanged = changedBefore;
            std::set<std::string> dirty = dirtyBefore;
            // Parts other than sheets keep their mark: prepareParts has already edited their
            // trees, for instance by removing the calculation chain, and a second run would not
            // find those edits to do again.
            for (const std::string& part : d->dirty)
                if (!sheetParts.count(part)) dirty.insert(part);
            d->dirty = std::move(dirty);
            d->streams.clear();
            d->computing.clear();
            d->computed.clear();
            d->cellIndex.clear();
            while (!d->pending.empty()) d->materialize(d->pending.begin()->first);
        } catch (...) {
            // Other failures go to the caller with the workbook still open; the streams must not
            // remain, as valueOf would go on answering from them.
            d->streams.clear();
            throw;
        }
    }
    if (!written) {
        d->prepareForSave();
        writeZip(path, d->entries);
    }
    // The name can be given up because the file now exists, and reserveWorkingCopy also passes
    // over names on disk.
    releaseWorkingCopy(path);
    // The empty state counts as closed, so further edits throw, but workingCopy still returns the
    // path of the finished file.
    auto fresh = std::make_unique<Impl>();
    fresh->workingCopy = path;
    d = std::move(fresh);
    return path;
}

double XlsxTemplate::dateSerial(const QDate& date) {
    if (!date.isValid()) return 0;
    // Counted from 30.12.1899, 01.03.1900 is day 61 and stays so. Earlier dates give one less:
    // 28.02.1900 is 60 days away and becomes 59, 01.01.1900 is 2 days away and becomes 1.
    qint64 days = QDate(1899, 12, 30).daysTo(date);
    if (days < 61) days -= 1;  // the spreadsheet's 29.02.1900 lies before March 1900
    return double(days);
}

}  // namespace focuvia
