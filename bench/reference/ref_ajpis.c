/* The AJPIS package in plain C on the native SQLite copy, every workbook written with
   libxlsxwriter in constant-memory mode: one pass over the period for the five lists of
   Anexa 3 (to five sheets at once), the counts of Anexa 21 and the sums of Anexa 22; one
   pass over the month for Anexa 14 to 17 (four workbooks at once); Anexa 25 grouped by
   SQLite per supplier; Anexa 23 and 24 from one pass over the period per energy type.
     ref_ajpis NATIVE.sqlite MONTHKEY FROMKEY TOKEY OUTDIR LO:HI:AMOUNT,... (11 brackets)
   prints "ms <elapsed>" */
#include "RefCommon.h"

/* In SQL a comparison with null is not true, so a row with a null STATUT is dropped too. */
#define ACTIVE "STATUT <> 'RESPINS' AND STATUT <> 'INCETAT'"
/* Turns number 15 and date 2024-11-20 into "15/20.11.2024". Joining with null gives null, so each
   half has its own COALESCE; with both null the text is just "/". */
#define DISP "COALESCE(NR_DISP, '') || '/' || COALESCE(substr(DATADISP, 9, 2) || '.' || substr(DATADISP, 6, 2) || '.' || substr(DATADISP, 1, 4), '')"

/* Indexed by bracket from 1 to 11, filled from the last argument; index 0 stays unused. */
static double lo[12], hi[12], amount[12];

/* The lower bound is outside and the upper one inside, so an income equal to a bound shared by two
   neighbours counts once, in the lower bracket. */
static int inBracket(int b, double v) { return v > lo[b] && v <= hi[b]; }

/* The caller must close the workbook with ref_close, which is what completes the file. */
static lxw_workbook* book(const char* dir, const char* name) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", dir, name);
    return ref_workbook(path);
}

/* A list row: the running number, the result columns cols[] from column B on; the
   amount column's total is kept. */
static void listRow(lxw_worksheet* ws, int row, int nr, sqlite3_stmt* st, const int* cols, int n) {
    /* In constant-memory mode a row is flushed once a later one is begun, so callers must fill a
       list downwards. Within the current row the order of columns is free. */
    worksheet_write_number(ws, row, 0, nr, NULL);
    for (int k = 0; k < n; ++k) ref_cell(ws, row, 1 + k, st, cols[k], 0);
}

int main(int argc, char** argv) {
    if (argc != 7) {
        fprintf(stderr, "usage: ref_ajpis NATIVE.sqlite MONTHKEY FROMKEY TOKEY OUTDIR LO:HI:AMOUNT,...\n");
        return 2;
    }
    const double t0 = ref_now_ms();
    const int month = atoi(argv[2]), from = atoi(argv[3]), to = atoi(argv[4]);
    const char* out = argv[5];
    const char* p = argv[6];
    for (int b = 1; b <= 11; ++b) {
        /* strtod leaves p on the first character it did not use, and the ++p steps over the
           separator. After the last amount there is no comma, so p moves on only if the string has
           not ended. The argument must hold all eleven brackets. */
        lo[b] = strtod(p, (char**)&p); ++p;
        hi[b] = strtod(p, (char**)&p); ++p;
        amount[b] = strtod(p, (char**)&p); if (*p) ++p;
    }
    sqlite3* db = NULL;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) return 1;
    static const char* listHeads[] = {"Nr.", "Nume", "CNP", "Adresa", "Cod client", "POD", "Membri", "Venit",
                                      "Dispozitie", "%", "Cuantum", "Total"};
    /* One buffer serves all formulas, since libxlsxwriter copies the string when the cell is
       written. */
    char f[160];

    /* Anexa 3 and 21, Anexa 22 */
    {
        lxw_workbook* wb = book(out, "Anexa3_21.xlsx");
        lxw_worksheet* lists[6];
        int rows[6], nr[6];
        double totals[6] = {0};
        /* Sheets appear in the order 5luni to 1luni, while lists, rows, nr and totals are indexed
           by the number of months itself. */
        for (int s = 1; s <= 5; ++s) {
            char name[16];
            snprintf(name, sizeof name, "%dluni", 6 - s);
            lists[6 - s] = workbook_add_worksheet(wb, name);
            ref_header(lists[6 - s], "ANEXA 3", listHeads, 12, 10);
            /* Rows count from 0 in the library: the headings are in row 10, which is row 11 in the
               sheet, and data starts right below. */
            rows[6 - s] = 11;
            nr[6 - s] = 0;
        }
        lxw_worksheet* table = workbook_add_worksheet(wb, "Anexa21");
        long counts[6][12][7] = {{{0}}};
        double fam[12][6] = {{0}}, single[12][6] = {{0}};
        sqlite3_stmt* st = ref_prepare(db,
            "SELECT SUBSEMN, CNP, LOCALIT || ' ' || ADRESA AS ADRESA, " DISP " AS NR_DISP, NR_MEMBRI, VENITM,"
            " NR_LUNI, CODCLE, PODE, CUANTUM, STATUT FROM Cereri WHERE LUNACRT >= ? AND LUNACRT <= ? AND TOTAL > 0"
            " AND " ACTIVE " ORDER BY NR_LUNI, SUBSEMN");
        sqlite3_bind_int(st, 1, from);
        sqlite3_bind_int(st, 2, to);
        /* Result columns for sheet columns B to I, in the order of listHeads. They are positions
           in the SELECT above, so a change there must be carried over here. J, K and L are written
           separately. */
        static const int cols[] = {0, 1, 2, 7, 8, 4, 5, 3};
        while (sqlite3_step(st) == SQLITE_ROW) {
            const int n = sqlite3_column_int(st, 6);
            /* There is no sheet for other values, and n indexes the arrays below. Such a row is
               left out of the counts and sums as well. */
            if (n < 1 || n > 5) continue;
            lxw_worksheet* ws = lists[n];
            const int r = rows[n]++;
            listRow(ws, r, ++nr[n], st, cols, 8);
            const double cu = sqlite3_column_double(st, 9);
            worksheet_write_number(ws, r, 10, cu, NULL);
            snprintf(f, sizeof f, "=K%d/500*100", r + 1);
            /* The computed value is stored beside the formula, so a program that does not
               recalculate still shows it. For an amount of 250 and five months, J holds 50 and L
               holds 1250. */
            worksheet_write_formula_num(ws, r, 9, f, NULL, cu / 500 * 100);
            snprintf(f, sizeof f, "=K%d*%d", r + 1, n);
            worksheet_write_formula_num(ws, r, 11, f, NULL, cu * n);
            totals[n] += cu;
            const double v = sqlite3_column_double(st, 5);
            const int m = sqlite3_column_int(st, 4);
            /* The household class: 2 to 5 members give 1 to 4, more than 5 give 5, and a single
               person gives 6. Zero or less gives 0, which is not counted. */
            const int c = m == 1 ? 6 : (m >= 2 && m <= 5 ? m - 1 : (m > 5 ? 5 : 0));
            for (int b = 1; b <= 11; ++b)
                if (c && inBracket(b, v)) ++counts[n][b][c];
            /* STATUT can't be null here because ACTIVE has removed such rows, so strcmp gets a
               string. The counts above take all active rows, the sums below just the approved
               ones. */
            if (strcmp((const char*)sqlite3_column_text(st, 10), "APROBAT") == 0)
                for (int b = 1; b <= 11; ++b) {
                    /* Here the bracket is found by the exact amount granted and not by income. An
                       amount that matches none adds nothing; if two brackets have the same amount,
                       both receive it. */
                    if (cu != amount[b]) continue;
                    /* Bracket 11 takes no families and bracket 10 no single persons; the writing
                       of Anexa 22 leaves out the same cells. */
                    if (b != 11 && m > 1) fam[b][n] += cu;
                    if (b != 10 && m == 1) single[b][n] += cu;
                }
        }
        sqlite3_finalize(st);
        for (int n = 1; n <= 5; ++n) {
            const int r = rows[n];
            worksheet_write_string(lists[n], r, 0, "TOTAL: ", NULL);
            /* r is the first free row counted from 0, which is also the sheet number of the last
               filled row. With three entries the data is in rows 12 to 14, r is 14 and the total
               goes to row 15. Starting at the heading in K11 does no harm, as SUM ignores text,
               and it keeps the range valid for an empty list. */
            snprintf(f, sizeof f, "=SUM(K11:K%d)", r);
            worksheet_write_formula_num(lists[n], r, 10, f, NULL, totals[n]);
            snprintf(f, sizeof f, "=SUM(L11:L%d)", r);
            worksheet_write_formula_num(lists[n], r, 11, f, NULL, totals[n] * n);
        }
        /* Months run from 5 down to 1 so that rows rise steadily, as constant-memory mode needs:
           bracket 1 fills rows 6 to 10 counted from 0, bracket 2 rows 11 to 15. */
        for (int b = 1; b <= 11; ++b)
            for (int n = 5; n >= 1; --n) {
                long sum = 0;
                for (int c = 1; c <= 6; ++c) {
                    worksheet_write_number(table, 5 * b + 1 + (5 - n), c + 3, (double)counts[n][b][c], NULL);
                    sum += counts[n][b][c];
                }
                snprintf(f, sizeof f, "=SUM(E%d:I%d)", 5 * b + 2 + (5 - n), 5 * b + 2 + (5 - n));
                worksheet_write_formula_num(table, 5 * b + 1 + (5 - n), 3, f, NULL, (double)sum);
            }
        ref_close(wb);
        wb = book(out, "Anexa22.xlsx");
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Anexa22");
        for (int b = 1; b <= 11; ++b)
            for (int n = 5; n >= 1; --n) {
                /* Each step down in months moves one row down and two columns right, so the pairs
                   form a diagonal: E and F for five months, M and N for one. */
                const int d = 5 - n;
                double sum = 0;
                if (b != 11) { worksheet_write_number(ws, 5 * b + 2 + d, 2 * d + 4, fam[b][n], NULL); sum += fam[b][n]; }
                if (b != 10) { worksheet_write_number(ws, 5 * b + 2 + d, 2 * d + 5, single[b][n], NULL); sum += single[b][n]; }
                snprintf(f, sizeof f, "=SUM(E%d:V%d)", 5 * b + 3 + d, 5 * b + 3 + d);
                worksheet_write_formula_num(ws, 5 * b + 2 + d, 3, f, NULL, sum);
            }
        ref_close(wb);
    }

    /* Anexa 14 .. 17: four workbooks from one pass over the month */
    {
        /* Positions in the SELECT below, one for each workbook from Anexa 14 to Anexa 17; they
           must move with it. */
        static const int field[] = {8, 11, 14, 15}; /* SUMAT SUMAG SUMAE SUMAL */
        lxw_workbook* wb[4];
        lxw_worksheet* ws[4];
        int rows[4];
        double totals[4] = {0};
        for (int t = 0; t < 4; ++t) {
            char name[32];
            snprintf(name, sizeof name, "Anexa%d.xlsx", 14 + t);
            wb[t] = book(out, name);
            ws[t] = workbook_add_worksheet(wb[t], "Anexa");
            ref_header(ws[t], "ANEXA", listHeads, 10, 8);
            rows[t] = 9;
        }
        sqlite3_stmt* st = ref_prepare(db,
            "SELECT SUBSEMN AS TITULAR, SUBSEMN, CNP, LOCALIT || ' ' || ADRESA AS ADRESA, NR_MEMBRI, " DISP
            " AS NR_DISP, VENITM, CODCLT, SUMAT, CODCLG, PODG, SUMAG, CODCLE, PODE, SUMAE, SUMAL, CUAJUT, CUANTUM,"
            " FURNE, FURNG, FURNT FROM Cereri WHERE LUNACRT = ? AND " ACTIVE " ORDER BY TITULAR");
        sqlite3_bind_int(st, 1, month);
        /* One line for each workbook, for columns B to J. Anexa 14 shows CODCLT in both the code
           and POD columns, and Anexa 17 repeats the address there. */
        static const int cols[4][9] = {{0, 2, 3, 7, 7, 4, 6, 5, 8}, {0, 2, 3, 9, 10, 4, 6, 5, 11},
                                       {0, 2, 3, 12, 13, 4, 6, 5, 14}, {0, 2, 3, 3, 3, 4, 6, 5, 15}};
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int t = 0; t < 4; ++t) {
                const double x = sqlite3_column_double(st, field[t]);
                /* A null amount reads as 0 and is skipped as well. A row with several positive
                   amounts goes into several workbooks. */
                if (!(x > 0)) continue;
                /* Data starts at row 9 counted from 0, so rows[t] - 8 gives 1 for the first entry. */
                listRow(ws[t], rows[t], rows[t] - 8, st, cols[t], 9);
                ++rows[t];
                totals[t] += x;
            }
        sqlite3_finalize(st);
        for (int t = 0; t < 4; ++t) {
            worksheet_write_string(ws[t], rows[t], 0, "TOTAL", NULL);
            snprintf(f, sizeof f, "=SUM(J9:J%d)", rows[t]);
            worksheet_write_formula_num(ws[t], rows[t], 9, f, NULL, totals[t]);
            ref_close(wb[t]);
        }
    }

    /* Anexa 23 and 24 per energy type over the period */
    {
        static const char* fields[] = {"SUMAL", "SUMAG", "SUMAE", "SUMAT"};
        static const char* suffix[] = {"Lemne", "Gaz", "Electrica", "Termica"};
        /* agg[type][month 0..11][bracket][cls] = count, sum */
        static double cnt[4][12][12][2], sum[4][12][12][2];
        /* Set by the first positive amount of an energy type; a type without any gets no workbook. */
        int present[4] = {0};
        sqlite3_stmt* st = ref_prepare(db,
            "SELECT LUNACRT, STATUT, NR_MEMBRI, VENITM, SUMAL, SUMAG, SUMAE, SUMAT FROM Cereri"
            " WHERE LUNACRT >= ? AND LUNACRT <= ?");
        sqlite3_bind_int(st, 1, from);
        sqlite3_bind_int(st, 2, to);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const char* s = (const char*)sqlite3_column_text(st, 1);
            /* The status is tested here and not in the SQL; a row with a null STATUT is kept. */
            if (s && (!strcmp(s, "RESPINS") || !strcmp(s, "INCETAT"))) continue;
            /* The remainder picks the month's slot: key 24290 gives 2, since 24288 is 2024 times
               12. Keys twelve apart share a slot and are added together. */
            const int k = sqlite3_column_int(st, 0) % 12;
            const int m = sqlite3_column_int(st, 2);
            const double v = sqlite3_column_double(st, 3);
            for (int t = 0; t < 4; ++t) {
                /* SUMAL to SUMAT are columns 4 to 7 of the result, in the same order as fields and
                   suffix. */
                const double a = sqlite3_column_double(st, 4 + t);
                if (!(a > 0)) continue;
                present[t] = 1;
                for (int b = 1; b <= 11; ++b) {
                    /* Here the bracket follows income, unlike the sums of Anexa 22. The last index
                       is 0 for households of several members and 1 for single persons. */
                    if (!inBracket(b, v)) continue;
                    if (b != 11 && m > 1) { cnt[t][k][b][0] += 1; sum[t][k][b][0] += a; }
                    if (b != 10 && m == 1) { cnt[t][k][b][1] += 1; sum[t][k][b][1] += a; }
                }
            }
        }
        sqlite3_finalize(st);
        /* Both annexes come from the arrays just filled, 23 from the counts and 24 from the sums,
           so the table is read once. */
        for (int annex = 23; annex <= 24; ++annex)
            for (int t = 0; t < 4; ++t) {
                if (!present[t]) continue;
                char name[64];
                snprintf(name, sizeof name, "Anexa%d_%s.xlsx", annex, suffix[t]);
                lxw_workbook* wb = book(out, name);
                lxw_worksheet* ws = workbook_add_worksheet(wb, "Anexa");
                worksheet_write_string(ws, 2, 2, fields[t], NULL);
                /* Each month slot has two rows, families above single persons: slot 0 uses rows 8
                   and 9 counted from 0, slot 11 rows 30 and 31. Brackets 1 to 11 fill columns D to
                   N. */
                for (int k = 0; k < 12; ++k)
                    for (int b = 1; b <= 11; ++b)
                        for (int cls = 0; cls < 2; ++cls) {
                            const double x = annex == 23 ? cnt[t][k][b][cls] : sum[t][k][b][cls];
                            worksheet_write_number(ws, 2 * k + 8 + cls, b + 2, x, NULL);
                        }
                for (int c = 3; c <= 13; ++c) {
                    snprintf(f, sizeof f, "=%c9+%c11+%c13+%c15+%c17+%c19+%c21+%c23+%c25+%c27+%c29+%c31", 'A' + c,
                             'A' + c, 'A' + c, 'A' + c, 'A' + c, 'A' + c, 'A' + c, 'A' + c, 'A' + c, 'A' + c, 'A' + c,
                             'A' + c);
                    worksheet_write_formula(ws, 6, c, f, NULL);
                }
                ref_close(wb);
            }
    }

    /* Anexa 25: per supplier, grouped and summed by SQLite */
    {
        /* UNION ALL is needed because plain UNION would merge equal rows: 100 from CUANTUM and 100
           from SUMAE for one person and supplier must give 200. The repeated ?1 is a single
           parameter, bound once. Ordering by FURN keeps a supplier's rows together, which the loop
           relies on to write one workbook at a time. */
        sqlite3_stmt* st = ref_prepare(db,
            "SELECT FURN, SUBSEMN, CNP, SUM(A) FROM ("
            " SELECT FURNE AS FURN, SUBSEMN, CNP, CUANTUM AS A FROM Cereri WHERE LUNACRT = ?1 AND " ACTIVE
            "  AND CUAJUT = 'X' AND CUANTUM <> 0"
            " UNION ALL SELECT FURNE, SUBSEMN, CNP, SUMAE FROM Cereri WHERE LUNACRT = ?1 AND " ACTIVE " AND SUMAE > 0"
            " UNION ALL SELECT FURNG, SUBSEMN, CNP, SUMAG FROM Cereri WHERE LUNACRT = ?1 AND " ACTIVE " AND SUMAG > 0"
            " UNION ALL SELECT FURNT, SUBSEMN, CNP, SUMAT FROM Cereri WHERE LUNACRT = ?1 AND " ACTIVE " AND SUMAT > 0)"
            " GROUP BY FURN, SUBSEMN, CNP ORDER BY FURN, SUBSEMN, CNP");
        sqlite3_bind_int(st, 1, month);
        char current[512] = "";
        lxw_workbook* wb = NULL;
        lxw_worksheet* ws = NULL;
        int row = 0;
        double total = 0;
        static const int cols[] = {1, 2, 3};
        while (sqlite3_step(st) == SQLITE_ROW) {
            const char* s = sqlite3_column_text(st, 0) ? (const char*)sqlite3_column_text(st, 0) : "";
            /* The test of wb is needed for the first row: current starts empty, so a first
               supplier without a name would compare equal and no workbook would be opened. */
            if (!wb || strcmp(s, current) != 0) {
                if (wb) {
                    snprintf(f, sizeof f, "=SUM(D11:D%d)", row);
                    worksheet_write_formula_num(ws, row, 3, f, NULL, total);
                    ref_close(wb);
                }
                /* A copy is kept because SQLite may free the column text at the next step. */
                snprintf(current, sizeof current, "%s", s);
                char name[600];
                snprintf(name, sizeof name, "Anexa25_%s.xlsx", current);
                /* A slash in a supplier's name would be taken as a directory separator. The
                   heading in the sheet keeps the name as it is. */
                for (char* c = name; *c; ++c)
                    if (*c == '/') *c = '_';
                wb = book(out, name);
                ws = workbook_add_worksheet(wb, "Anexa25");
                ref_header(ws, current, listHeads, 4, 10);
                row = 11;
                total = 0;
            }
            listRow(ws, row, row - 10, st, cols, 3);
            total += sqlite3_column_double(st, 3);
            ++row;
        }
        /* The last supplier has no following row to close its workbook, so that is done here.
           Without any rows wb is still null and no file is made. */
        if (wb) {
            snprintf(f, sizeof f, "=SUM(D11:D%d)", row);
            worksheet_write_formula_num(ws, row, 3, f, NULL, total);
            ref_close(wb);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    /* Taken after all workbooks are closed, because closing builds the final files and belongs to
       the measured work. */
    printf("ms %.3f\n", ref_now_ms() - t0);
    return 0;
}
