/* The payment statement in plain C: the three selections of the month on the native
   SQLite copy, each written row by row with libxlsxwriter in constant-memory mode, with
   the per-row sums and the totals as formulas carrying their values.
     ref_statement NATIVE.sqlite MONTHKEY OUT.xlsx   -> prints "ms <elapsed>" */
#include "RefCommon.h"

/* Fills three sheets of one workbook from a single query text whose %s takes the extra condition
   of each sheet. main calls sheet once per kind, and each call runs its own statement and writes
   its rows from top to bottom, then the totals line. Sums are added up in C while the rows are
   written, so that every formula can be stored together with its result. */
static const char* kSelect =
    "SELECT NR_CERE, SUBSEMN AS TITULAR, CNP, COALESCE(NR_DISP, '') || '/' AS NRDISP, DATADISP, ADRESA, LOCALIT,"
    " CUANTUM, NR_LUNI, TOTAL, SUMAL, SUMAG, SUMAT, SUMAE FROM Cereri WHERE LUNACRT = ?"
    " AND (STATUT = 'APROBAT' OR STATUT = 'MODIFICAT') AND SUBSEMN >= 'A' %s ORDER BY TITULAR";

/* kind runs from 1 to 3; the empty entries at index 0 let it index names and conds directly. */
static void sheet(sqlite3* db, lxw_workbook* wb, int month, int kind, lxw_format* dateFmt) {
    static const char* names[] = {"", "Cumulat", "Ajutoare", "Suplimente"};
    /* Without COALESCE a single NULL supplement would make the whole sum NULL and drop the row. */
    static const char* conds[] = {"", "", "AND TOTAL > 0",
                                  "AND COALESCE(SUMAL, 0) + COALESCE(SUMAG, 0) + COALESCE(SUMAT, 0) + COALESCE(SUMAE, 0) > 0"};
    static const char* heads[] = {"Nr.", "Titular", "CNP", "Dispozitie", "Data", "Adresa", "Cuantum", "Luni",
                                  "Total", "Lemne", "Gaz", "Termica", "Electrica", "Total"};
    lxw_worksheet* ws = workbook_add_worksheet(wb, names[kind]);
    ref_header(ws, "SITUATIE PLATI", heads, 14, 8);
    char sql[1024];
    snprintf(sql, sizeof sql, kSelect, conds[kind]);
    sqlite3_stmt* st = ref_prepare(db, sql);
    sqlite3_bind_int(st, 1, month);
    /* the columns of each sheet: result column per sheet column, from G */
    static const int cumulat[] = {7, 8, 9, 10, 11, 12, 13}, ajutoare[] = {7, 8, 9}, suplimente[] = {10, 11, 12, 13};
    const int* cols = kind == 1 ? cumulat : kind == 2 ? ajutoare : suplimente;
    const int ncols = kind == 1 ? 7 : kind == 2 ? 3 : 4;
    /* Indexed by sheet column from G, with the row sums in slot ncols. The first sheet needs the
       most, 7 columns and the sum, which fills all 8. */
    double totals[8] = {0};
    /* Rows count from 0 here and from 1 in formulas, so the first data row is row 11 of the sheet,
       and row - 9 numbers it 1. */
    int row = 10;
    char f[128];
    while (sqlite3_step(st) == SQLITE_ROW) {
        worksheet_write_number(ws, row, 0, row - 9, NULL);
        ref_cell(ws, row, 1, st, 1, 1);
        ref_cell(ws, row, 2, st, 2, 1);
        ref_cell(ws, row, 3, st, 3, 1);
        const unsigned char* d = sqlite3_column_text(st, 4);
        if (d && strlen((const char*)d) == 10) {
            /* atoi stops at the dash, so "2029-11-05" gives 2029, 11 and 5. */
            lxw_datetime dt = {atoi((const char*)d), atoi((const char*)d + 5), atoi((const char*)d + 8), 0, 0, 0};
            worksheet_write_datetime(ws, row, 4, &dt, dateFmt);
        }
        ref_cell(ws, row, 5, st, 5, 1);
        double sum = 0;
        for (int k = 0; k < ncols; ++k) {
            const double x = ref_cell(ws, row, 6 + k, st, cols[k], 1);
            totals[k] += x;
            /* The first sheet sums from TOTAL on, leaving out CUANTUM and NR_LUNI; the third sums
               all its columns; the second has no row sum. */
            if (kind == 1 ? k >= 2 : kind == 3) sum += x;
        }
        if (kind != 2) {
            /* the row's sum: I..M on the first sheet, G..J on the third */
            const int at = 6 + ncols, r = row + 1;
            if (kind == 1) snprintf(f, sizeof f, "=I%d+J%d+K%d+L%d+M%d", r, r, r, r, r);
            else snprintf(f, sizeof f, "=G%d+H%d+I%d+J%d", r, r, r, r);
            /* The value is stored beside the formula, so programs that do not recalculate still
               show it. */
            worksheet_write_formula_num(ws, row, at, f, NULL, sum);
            totals[ncols] += sum;
        }
        ++row;
    }
    sqlite3_finalize(st);
    worksheet_write_string(ws, row, 1, "TOTAL GENERAL", NULL);
    /* Includes the row-sum column at k = ncols, except on the second sheet, which has none. */
    for (int k = 0; k <= ncols - (kind == 2); ++k) {
        const int c = 6 + k;
        if (kind != 3 && k == 1) continue; /* the months are not added */
        /* row is now the 1-based number of the last data row: after three rows it is 13, giving
           G10:G13. With no rows the range is G10:G10, which does not include the formula's own
           cell. A single letter is enough, as the last column is N. */
        snprintf(f, sizeof f, "=SUM(%c10:%c%d)", 'A' + c, 'A' + c, row);
        worksheet_write_formula_num(ws, row, c, f, NULL, totals[k]);
    }
    worksheet_write_string(ws, row + 3, 1, "PRIMAR,", NULL);
    worksheet_write_string(ws, row + 4, 1, "POPESCU", NULL);
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: ref_statement NATIVE.sqlite MONTHKEY OUT.xlsx\n");
        return 2;
    }
    const double t0 = ref_now_ms();
    sqlite3* db = NULL;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) return 1;
    lxw_workbook* wb = ref_workbook(argv[3]);
    lxw_format* dateFmt = workbook_add_format(wb);
    format_set_num_format(dateFmt, "dd.mm.yyyy");
    for (int s = 1; s <= 3; ++s) sheet(db, wb, atoi(argv[2]), s, dateFmt);
    ref_close(wb);
    sqlite3_close(db);
    printf("ms %.3f\n", ref_now_ms() - t0);
    return 0;
}
