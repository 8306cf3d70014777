// Synthetic Cereri tables for benchmarks and scenario programs: the columns of the
// program's Cereri table, realistic Romanian values, 60 month keys, the same rows
// reproducible from a seed. Writes a .dbf through the storage engine and the same rows
// into a native SQLite table, so that both can be measured side by side.
#pragma once

#include <sqlite3.h>

#include <QDir>
#include <QString>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "storage/dbf/DbfFile.h"
#include "storage/dbf/DbfFormat.h"
#include "storage/sql/Database.h"

namespace focuvia::bench {

// Computes every row from its index and the seed alone, so no row depends on another and a row can
// be rebuilt on its own. row() makes the values, writeDbf passes them through encode() into one
// record buffer, and fillSqlite passes them through bind() into an INSERT. All of these work by
// position: columns(), the pushes in row() and the 48 placeholders in fillSqlite must keep the
// same order and count. The only member is the seed, and no method changes it.
class CereriGenerator {
public:
    static constexpr int kMonths = 60;
    // A key is month + 12 * year - 1, so consecutive months have consecutive keys: 11.2021 is
    // 24262 and 12.2021 is 24263.
    static constexpr int kFirstMonthKey = 11 + 12 * 2021 - 1;  // 11.2021

    explicit CereriGenerator(uint64_t seed = 20211101) : seed_(seed) {}

    // The order here is the order of the values in row(), and both tables are built from it. A new
    // column needs a value at the same place in row() and one more placeholder in fillSqlite.
    static QList<ColumnDef> columns() {
        using C = ColumnDef;
        return {C::number("NRCRT", 12),     C::number("LUNADEC", 10),    C::number("LUNACRT", 10),
                C::text("SUBSEMN", 32),     C::text("CNP", 13),          C::text("LOCALIT", 60),
                C::text("ADRESA", 60),      C::number("NR_MEMBRI", 5),   C::number("TVENIT", 10, 2),
                C::number("VENITM", 10, 2), C::text("L416", 1),          C::text("ASF", 1),
                C::text("CUAJUT", 1),       C::number("SUMAL", 10, 2),   C::text("TITG", 32),
                C::text("CNPG", 13),        C::text("FURNG", 60),        C::text("CODCLG", 20),
                C::text("PODG", 20),        C::number("SUMAG", 10, 2),   C::text("TITE", 32),
                C::text("CNPE", 13),        C::text("FURNE", 60),        C::text("CODCLE", 20),
                C::text("PODE", 20),        C::number("SUMAE", 10, 2),   C::text("TITT", 32),
                C::text("CNPT", 13),        C::text("FURNT", 60),        C::text("CODCLT", 20),
                C::number("SUMAT", 10, 2),  C::number("CUANTUM", 10, 2), C::number("NR_LUNI", 5),
                C::number("TOTAL", 10, 2),  C::text("NR_DISP", 16),      C::number("NR_CERE", 10),
                C::date("DATACERE"),        C::date("DATADISP"),         C::text("STATUT", 10),
                C::text("CUMODIF", 1),      C::text("MOTIVR", 80),       C::text("STCIV", 2),
                C::text("SITSCOL", 2),      C::number("NRCAM", 6),       C::text("ASIG", 1),
                C::number("COPII14", 6),    C::number("COPII18", 6),     C::text("SITPROF", 24)};
    }

    // SQL column list of the native table, with the affinities the dbf module declares.
    static std::string nativeSchema(const char* table) {
        std::string s = std::string("CREATE TABLE ") + table + " (";
        bool first = true;
        for (const auto& c : columns()) {
            if (!first) s += ", ";
            first = false;
            // Numbers with decimals become REAL and those without become INTEGER; dates are kept
            // as TEXT like the character columns.
            s += c.name.toStdString() + (c.type == 'N' ? (c.decimals ? " REAL" : " INTEGER") : " TEXT");
        }
        return s + ")";
    }

    // Wraps after kMonths, so m = 60 gives the first key again. m must not be negative, or the key
    // falls before the first month.
    static int monthKey(int m) { return kFirstMonthKey + (m % kMonths); }

    // The values of row i (0-based), in column order.
    std::vector<dbf::Value> row(int64_t i) const {
        using V = dbf::Value;
        // The starting state depends only on the index and the seed; unsigned overflow wraps and
        // is harmless here.
        uint64_t r = mix(uint64_t(i) + seed_ * 0x9E3779B97F4A7C15ull);
        // Returns a number from 0 to n - 1 and moves the state on, so n must not be 0. Every call
        // shifts what later calls return: adding, removing or moving one changes the rest of the
        // row, and data made earlier no longer match.
        auto next = [&r](uint64_t n) {
            r = mix(r + 0x632BE59BD9B4E019ull);
            return r % n;
        };
        static const std::array<const char*, 24> last = {
            "POPESCU", "IONESCU", "POPA",       "RADU",   "DUMITRU",    "STAN",     "STOICA", "GHEORGHE",
            "MATEI",   "CIOBANU", "ŞTEFĂNESCU", "ŢĂRANU", "CONSTANTIN", "MUNTEANU", "DINU",   "LUPU",
            "OPREA",   "BĂLAN",   "NEAGU",      "TUDOR",  "MOLDOVAN",   "SÎRBU",    "ENACHE", "MIHĂILĂ"};
        static const std::array<const char*, 20> firstNames = {
            "ION",     "MARIA",      "ELENA",   "GHEORGHE", "VASILE", "ANA",      "IOANA",
            "ŞTEFAN",  "CONSTANTIN", "MIHAI",   "ANDREEA",  "FLORIN", "GEORGETA", "NICOLAE",
            "DANIELA", "PETRU",      "AURELIA", "COSTEL",   "TĂNASE", "VIORICA"};
        static const std::array<const char*, 8> towns = {"VASLUI",  "BÂRLAD",  "HUŞI",    "NEGREŞTI",
                                                         "ZORLENI", "PUIEŞTI", "MURGENI", "ŞULETEA"};
        static const std::array<const char*, 10> streets = {
            "ŞTEFAN CEL MARE", "REPUBLICII", "MIHAI EMINESCU", "LIBERTĂŢII", "UNIRII",
            "PRIMĂVERII",      "CUZA VODĂ",  "TRAIAN",         "GÂRII",      "FLORILOR"};
        static const std::array<const char*, 6> elec = {"ENEL ENERGIE MUNTENIA", "E.ON ENERGIE ROMANIA",
                                                        "ELECTRICA FURNIZARE",   "CEZ VANZARE",
                                                        "HIDROELECTRICA",        "ENGIE ROMANIA"};
        static const std::array<const char*, 3> gas = {"E.ON ENERGIE ROMANIA", "ENGIE ROMANIA",
                                                       "PREMIER ENERGY"};
        static const std::array<const char*, 4> status = {"APROBAT", "APROBAT", "MODIFICAT", "INCETAT"};
        const int month = int(next(kMonths));
        const int key = monthKey(month);
        // Undoes the key formula. For 24262, 24263 / 12 is 2021 with remainder 11, so November
        // 2021. December leaves remainder 0 and a quotient one too high: 24264 / 12 = 2022, which
        // the next line corrects to 2021.
        const int year = (key + 1) / 12, mon = (key + 1) % 12 == 0 ? 12 : (key + 1) % 12;
        const int y = mon == 12 ? year - 1 : year;
        const std::string name =
            std::string(last[next(last.size())]) + " " + firstNames[next(firstNames.size())];
        const std::string cnp = makeCnp(next);
        const int members = 1 + int(next(6));
        // Kept as a whole number of bani, 0 to 499999, so that the division per member can round
        // exactly.
        const int64_t income = int64_t(next(500000));  // bani
        const double tvenit = double(income) / 100.0;
        // Adding half the divisor rounds to the nearest ban: 1000 bani for 3 members is (1000 + 1)
        // / 3 = 333, so 3.33.
        const double venitm = double((income + members / 2) / members) / 100.0;
        // About 3 rows in 10 have gas, 1 in 20 has heating and 7 in 10 receive the aid. These
        // flags decide below which groups of columns are filled.
        const bool gasRow = next(10) < 3, heatRow = next(20) == 0, aid = next(10) < 7;
        // With aid, steps of 10 from 20 to 150; without it 0, which also makes TOTAL 0.
        const double cuantum = aid ? double(20 + next(14) * 10) : 0.0;
        const int luni = 5;
        char date[16];
        // Days end at 28, so the date exists in every month, February included. The year is the
        // corrected y, so the date falls in the month of the key.
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, mon, 1 + int(next(28)));
        char disp[16];
        // A number from 1 to 3000, a slash and the year: a text value whose leading part is
        // numeric. Numbers may repeat, since each row draws its own.
        std::snprintf(disp, sizeof disp, "%d/%04d", int(1 + next(3000)), y);
        char code[24];
        // Exactly ten digits, padded with zeros, which fits the 20 characters of the code columns.
        std::snprintf(code, sizeof code, "%010llu", (unsigned long long)next(10000000000ull));
        char pod[24];
        // Gives 15 characters: RO, three digits, E and nine digits.
        std::snprintf(pod, sizeof pod, "RO%03dE%09llu", int(next(1000)),
                      (unsigned long long)next(1000000000ull));
        const std::string addr =
            std::string("STR. ") + streets[next(streets.size())] + " NR. " + std::to_string(1 + next(150));
        std::vector<V> v;
        // One slot for each column, so the vector does not grow while it is filled.
        v.reserve(48);
        v.push_back(V::ofInt(i + 1));
        // About one row in four gets 0 instead of the month key.
        v.push_back(V::ofInt(next(4) == 0 ? 0 : key));
        v.push_back(V::ofInt(key));
        v.push_back(V::ofText(name));
        v.push_back(V::ofText(cnp));
        v.push_back(V::ofText(towns[next(towns.size())]));
        v.push_back(V::ofText(addr));
        v.push_back(V::ofInt(members));
        v.push_back(V::ofReal(tvenit));
        v.push_back(V::ofReal(venitm));
        v.push_back(V::ofText(next(10) == 0 ? "X" : ""));
        v.push_back(V::ofText(next(12) == 0 ? "X" : ""));
        v.push_back(V::ofText(aid ? "X" : ""));
        v.push_back(V::ofReal(next(8) == 0 ? 100.0 : 0.0));
        // The gas group is filled or blank as a whole. The supplier is drawn only when there is
        // gas, so a gas row uses one more random number than others, which shifts the later values
        // of that row but no other row.
        v.push_back(V::ofText(gasRow ? name : ""));
        v.push_back(V::ofText(gasRow ? cnp : ""));
        v.push_back(V::ofText(gasRow ? gas[next(gas.size())] : ""));
        v.push_back(V::ofText(gasRow ? code : ""));
        v.push_back(V::ofText(gasRow ? pod : ""));
        v.push_back(V::ofReal(gasRow ? 50.0 : 0.0));
        // Unlike gas and heating, the electricity group is filled in every row, under the
        // applicant's own name and CNP. It shares code and pod with the other groups.
        v.push_back(V::ofText(name));
        v.push_back(V::ofText(cnp));
        v.push_back(V::ofText(elec[next(elec.size())]));
        v.push_back(V::ofText(code));
        v.push_back(V::ofText(pod));
        // One of 10, 20, 30 or 40, so this amount is never 0.
        v.push_back(V::ofReal(double(10 * (1 + next(4)))));
        v.push_back(V::ofText(heatRow ? name : ""));
        v.push_back(V::ofText(heatRow ? cnp : ""));
        v.push_back(V::ofText(heatRow ? "TERMOFICARE VASLUI" : ""));
        v.push_back(V::ofText(heatRow ? code : ""));
        v.push_back(V::ofReal(heatRow ? 80.0 : 0.0));
        v.push_back(V::ofReal(cuantum));
        v.push_back(V::ofInt(luni));
        // The monthly amount times five months: 150 gives 750.
        v.push_back(V::ofReal(cuantum * luni));
        v.push_back(V::ofText(disp));
        v.push_back(V::ofInt(int64_t(1 + next(5000))));
        v.push_back(V::ofText(date));
        v.push_back(V::ofText(date));
        // APROBAT stands twice among the four entries, so about half of the aided rows get it and
        // a quarter each of the other two. Rows without aid are RESPINS and carry the reason in
        // MOTIVR below.
        v.push_back(V::ofText(aid ? status[next(status.size())] : "RESPINS"));
        v.push_back(V::ofText(next(15) == 0 ? "X" : ""));
        v.push_back(V::ofText(aid ? "" : "VENITURI PESTE LIMITA"));
        v.push_back(V::ofText(next(3) == 0 ? "02" : "01"));
        v.push_back(V::ofText(""));
        v.push_back(V::ofInt(1 + int64_t(next(4))));
        v.push_back(V::ofText(next(5) == 0 ? "X" : ""));
        v.push_back(V::ofInt(int64_t(next(3))));
        v.push_back(V::ofInt(int64_t(next(2))));
        v.push_back(V::ofText(next(3) == 0 ? "PENSIONAR" : "SALARIAT"));
        return v;
    }

    // Writes rows [0, n) into a new table file (replacing one that exists).
    void writeDbf(const QString& path, int64_t n) const {
        QFile::remove(path);
        dbf::DbfFile::create(path, dbf::fieldsFrom(columns(), path));
        auto file = dbf::DbfFile::open(path);
        // The field list is taken from the opened file because encode() needs each field's offset
        // within the record.
        const auto fields = file->fields();  // with their offsets
        // One buffer serves all rows; encode() writes every field again, so nothing is left over
        // from the row before.
        std::string rec(file->header().recordLength, ' ');
        // The lock is held from the first staged row until after the commit, so the whole batch
        // goes in under one lock.
        file->lockWrite();
        for (int64_t i = 0; i < n; ++i) {
            const auto vals = row(i);
            encode(fields, vals, rec);
            file->stageAppend(reinterpret_cast<const unsigned char*>(rec.data()));
        }
        file->commit();
        file->unlock();
    }

    // rec must already have the full record length, and vals must hold a value for each field in
    // the same order, since neither is checked.
    static void encode(const std::vector<dbf::Field>& fields, const std::vector<dbf::Value>& vals,
                       std::string& rec) {
        // The first byte of a dbf record is its deletion mark; a space means the record is live.
        rec[0] = ' ';
        for (size_t k = 0; k < fields.size(); ++k)
            dbf::encodeField(fields[k], vals[k],
                             reinterpret_cast<unsigned char*>(rec.data()) + fields[k].offset, nullptr);
    }

    // The same rows into a native SQLite table (created here) of an open connection.
    void fillSqlite(sqlite3* db, const char* table, int64_t n) const {
        // Dropping the table first lets the same database be filled again without doubling the
        // rows.
        sqlite3_exec(db, (std::string("DROP TABLE IF EXISTS ") + table).c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, nativeSchema(table).c_str(), nullptr, nullptr, nullptr);
        std::string ins = std::string("INSERT INTO ") + table + " VALUES (";
        // 48 is the number of columns in columns(); an INSERT without a column list needs exactly
        // one value for each.
        for (int k = 0; k < 48; ++k) ins += k ? ",?" : "?";
        ins += ")";
        sqlite3_stmt* st = nullptr;
        // One transaction around all inserts; otherwise SQLite would commit, and usually sync to
        // disk, after every row.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, ins.c_str(), -1, &st, nullptr);
        for (int64_t i = 0; i < n; ++i) {
            bind(st, row(i));
            sqlite3_step(st);
            // Must come before the next bind, which SQLite refuses on a statement that has been
            // stepped and not reset.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }

    // Binds values as the dbf module gives them back (blank text: '', blank numbers: NULL).
    static void bind(sqlite3_stmt* st, const std::vector<dbf::Value>& vals) {
        for (size_t k = 0; k < vals.size(); ++k) {
            const auto& v = vals[k];
            // SQLite numbers parameters from 1, the vector from 0.
            const int at = int(k) + 1;
            switch (v.kind) {
                case dbf::Value::Int:
                    sqlite3_bind_int64(st, at, v.i);
                    break;
                case dbf::Value::Real:
                    sqlite3_bind_double(st, at, v.d);
                    break;
                case dbf::Value::Text:
                    // SQLITE_TRANSIENT makes SQLite copy the text. fillSqlite passes a temporary
                    // vector that is gone before sqlite3_step runs, so a pointer to it would
                    // dangle.
                    sqlite3_bind_text(st, at, v.text.data(), int(v.text.size()), SQLITE_TRANSIENT);
                    break;
                default:
                    sqlite3_bind_null(st, at);
            }
        }
    }

private:
    // Spreads the bits so that neighbouring indexes give unrelated values. Each step can be
    // undone, so two different inputs never give the same output.
    static uint64_t mix(uint64_t x) {
        x ^= x >> 30;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 27;
        x *= 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    }

    // Builds 12 digits from the row's own random numbers and appends the check digit, so the
    // number passes a checksum test. Nothing prevents two rows from getting the same one.
    template <class Next>
    static std::string makeCnp(Next& next) {
        static const int weights[12] = {2, 7, 9, 1, 4, 6, 3, 5, 8, 2, 7, 9};
        // Twelve digits and the closing zero; the field widths below add up to 1 + 2 + 2 + 2 + 2 +
        // 3 = 12.
        char d[14];
        std::snprintf(d, sizeof d, "%d%02d%02d%02d%02d%03d", 1 + int(next(2)), int(40 + next(60)),
                      int(1 + next(12)), int(1 + next(28)), int(37 + next(2)), int(next(1000)));
        // For 140010137000 the weighted digits add up to 2 + 28 + 4 + 3 + 15 + 56 = 108, and 108 %
        // 11 = 9, so the result is 1400101370009. A remainder of 10 does not fit in one digit and
        // becomes 1.
        int sum = 0;
        for (int k = 0; k < 12; ++k) sum += (d[k] - '0') * weights[k];
        const int c = sum % 11 == 10 ? 1 : sum % 11;
        return std::string(d, 12) + char('0' + c);
    }

    uint64_t seed_;
};

}  // namespace focuvia::bench
