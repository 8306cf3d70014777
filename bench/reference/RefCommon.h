/* What the workbook references share: the database, the clock, the list rows. */
#pragma once

#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xlsxwriter.h>

static double ref_now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static sqlite3_stmt* ref_prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = NULL;
    if (sqlite3_prepare_v2(db, sql, -1, &st, NULL) != SQLITE_OK) {
        fprintf(stderr, "sqlite: %s\n%s\n", sqlite3_errmsg(db), sql);
        exit(1);
    }
    return st;
}

static lxw_workbook* ref_workbook(const char* path) {
    lxw_workbook_options o = {.constant_memory = LXW_TRUE, .tmpdir = NULL};
    lxw_workbook* wb = workbook_new_opt(path, &o);
    if (!wb) {
        fprintf(stderr, "cannot create %s\n", path);
        exit(1);
    }
    return wb;
}

static void ref_close(lxw_workbook* wb) {
    if (workbook_close(wb) != LXW_NO_ERROR) {
        fprintf(stderr, "workbook_close failed\n");
        exit(1);
    }
}

/* A cell of a list from a result column: text as text, a number as a number (an empty
   cell for zero when zeroEmpty), a null as nothing. Result: the number, 0 for the rest. */
static double ref_cell(lxw_worksheet* ws, int row, int col, sqlite3_stmt* st, int c, int zeroEmpty) {
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        const double x = sqlite3_column_double(st, c);
        if (x != 0 || !zeroEmpty) worksheet_write_number(ws, row, col, x, NULL);
        return x;
    }
    case SQLITE_TEXT:
        worksheet_write_string(ws, row, col, (const char*)sqlite3_column_text(st, c), NULL);
        return 0;
    default:
        return 0;
    }
}

/* The header lines above a list, as the models have them. */
static void ref_header(lxw_worksheet* ws, const char* title, const char* const* heads, int n, int headRow) {
    worksheet_write_string(ws, 0, 0, "Judet   12 - VASLUI", NULL);
    worksheet_write_string(ws, 1, 0, "Primaria   12345 - BENCH", NULL);
    worksheet_write_string(ws, 3, 3, title, NULL);
    for (int i = 0; i < n; ++i) worksheet_write_string(ws, headRow, i, heads[i], NULL);
}
