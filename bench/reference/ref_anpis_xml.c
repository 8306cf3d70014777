/* The ANPIS file of one month written by hand: the month's applications with an amount,
 * their members reached through the index on NRCRT, one buffered stdio stream.
 *
 *   ref_anpis_xml NATIVE.sqlite MONTHKEY OUT.xml
 *
 * Prints the number of <cereri> written. */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Turns each selected application row into one <cereri> element in a single forward pass, with
   nothing held in memory beyond the current row. The small writers text, attr, lit, num and date
   all print to the shared stream out, so main must open it before calling them. For every row of
   the outer statement, main rebinds the members statement to that row's NRCRT and runs it twice.
   The element counter doubles as the result printed at the end. */
static FILE* out;

/* Escapes for a double-quoted XML attribute. A null pointer, which SQLite returns for a NULL
   column, writes nothing. Control bytes other than tab, line breaks included, are dropped. Because
   the bytes are unsigned, UTF-8 bytes from 0x80 up pass the 0x20 test and go out unchanged. */
static void text(const unsigned char* s) {
    if (!s) return;
    for (; *s; ++s) {
        switch (*s) {
        case '&': fputs("&amp;", out); break;
        case '<': fputs("&lt;", out); break;
        case '>': fputs("&gt;", out); break;
        case '"': fputs("&quot;", out); break;
        default:
            if (*s >= 0x20 || *s == '\t') putc(*s, out);
        }
    }
}
/* A null value still yields the attribute, as name="", so the set of attributes does not depend on
   the data. */
static void attr(const char* name, const unsigned char* value) {
    fprintf(out, " %s=\"", name);
    text(value);
    putc('"', out);
}
/* Writes the value without escaping, so pass only constants free of markup characters and quotes;
   column values belong in attr. */
static void lit(const char* name, const char* value) { fprintf(out, " %s=\"%s\"", name, value); }
static void num(const char* name, double v) {
    /* Whole numbers are printed without a decimal point or exponent, others with up to 15
       significant digits: 150.0 gives "150", 62.5 gives "62.5". From 1e15 on %.15g takes over and
       may use an exponent. */
    if (v == (double)(long long)v && v < 1e15 && v > -1e15) fprintf(out, " %s=\"%lld\"", name, (long long)v);
    else fprintf(out, " %s=\"%.15g\"", name, v);
}
/* "YYYY-MM-DD" as "DD.MM.YYYY" */
static void date(const char* name, const unsigned char* iso) {
    /* The parts are cut by position: "2029-11-05" gives "05" from offset 8, "11" from 5 and "2029"
       from 0. Only the length is checked, and any other length gives an empty attribute. */
    if (iso && strlen((const char*)iso) == 10)
        fprintf(out, " %s=\"%.2s.%.2s.%.4s\"", name, iso + 8, iso + 5, iso);
    else
        fprintf(out, " %s=\"\"", name);
}

/* Zero-based result columns of the first SELECT in main. The order must equal the SELECT list;
   inserting a column in one place only would shift every later value into the wrong attribute. */
enum { NRCRT, NR_CERE, DATACERE, CNP, SUBSEMN, COPII14, COPII18, NR_MEMBRI, LOCALIT, ADRESA, NRCAM, TVENIT, VENITM,
       FURNE, PODE, CODCLE, TOTAL, NR_DISP, DATADISP, SUMAL, SUMAE, CNPE, SUMAG, CNPG, FURNG, PODG, CODCLG, SUMAT,
       CNPT, FURNT, CODCLT, STCIV, SITPROF };

int main(int argc, char** argv) {
    if (argc != 4) {
        fputs("usage: ref_anpis_xml NATIVE.sqlite MONTHKEY OUT.xml\n", stderr);
        return 2;
    }
    sqlite3* db = NULL;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) return 1;
    sqlite3_stmt *apps = NULL, *members = NULL;
    /* Both statements are prepared before the output is opened, so an error in the SQL leaves an
       existing OUT file untouched. TOTAL>0 also drops rows whose TOTAL is NULL. */
    if (sqlite3_prepare_v2(db,
                           "SELECT NRCRT, NR_CERE, DATACERE, CNP, SUBSEMN, COPII14, COPII18, NR_MEMBRI, LOCALIT, ADRESA,"
                           " NRCAM, TVENIT, VENITM, FURNE, PODE, CODCLE, TOTAL, NR_DISP, DATADISP, SUMAL, SUMAE, CNPE,"
                           " SUMAG, CNPG, FURNG, PODG, CODCLG, SUMAT, CNPT, FURNT, CODCLT, STCIV, SITPROF"
                           " FROM Cereri WHERE LUNACRT=? AND TOTAL>0 ORDER BY NR_CERE",
                           -1, &apps, NULL) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT TITULAR, CNP, VENIT, CALITATE FROM Oameni WHERE NRCRT=? ORDER BY NROM", -1,
                           &members, NULL) != SQLITE_OK) {
        fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_bind_int(apps, 1, atoi(argv[2]));
    out = fopen(argv[3], "wb");
    if (!out) return 1;
    /* The stream uses this buffer until fclose, so it must outlive it; static storage also keeps 1
       MiB off the stack. setvbuf has to come before the first write. */
    static char buffer[1 << 20];
    setvbuf(out, buffer, _IOFBF, sizeof buffer);
    fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<date judet=\"VASLUI\" cifuat=\"12345678\" primaria=\"BARLAD\">", out);
    long n = 0;
    while (sqlite3_step(apps) == SQLITE_ROW) {
        sqlite3_stmt* a = apps;
        /* Children are the two age columns together and adults are the remainder: 5 members with
           COPII14 = 2 and COPII18 = 1 give nrcop 3 and nrmaj 2. NULL columns count as 0. */
        const int kids = sqlite3_column_int(a, COPII14) + sqlite3_column_int(a, COPII18);
        fprintf(out, "<cereri idCerere=\"%ld\"", ++n);
        num("nrinreg", sqlite3_column_double(a, NR_CERE));
        date("datareg", sqlite3_column_text(a, DATACERE));
        attr("cnpt", sqlite3_column_text(a, CNP));
        attr("titcont", sqlite3_column_text(a, SUBSEMN));
        lit("iban", "");
        lit("banca", "");
        date("datacer", sqlite3_column_text(a, DATACERE));
        fprintf(out, " nrcop=\"%d\" nrmaj=\"%d\">", kids, sqlite3_column_int(a, NR_MEMBRI) - kids);
        fputs("<cereriAdr", out);
        attr("localitate", sqlite3_column_text(a, LOCALIT));
        attr("strada", sqlite3_column_text(a, ADRESA));
        fputs(" numar=\"\" bl=\"\" sc=\"\" et=\"\" ap=\"\" sector=\"\" email=\"\" telefon=\"\" modloc=\"casa cu curte\"", out);
        num("nrcam", sqlite3_column_double(a, NRCAM));
        fputs(" rjloc=\"proprietate personala\" provloc=\"mostenire\" tiploc=\"TIP B\"/>", out);
        fputs("<cereriAprb", out);
        num("nrmembri", sqlite3_column_double(a, NR_MEMBRI));
        num("vt", sqlite3_column_double(a, TVENIT));
        num("vm", sqlite3_column_double(a, VENITM));
        fputs("/><drepturi><drepturiAI", out);
        attr("cnpctr", sqlite3_column_text(a, CNP));
        lit("tipaj", "electric");
        attr("furnizor", sqlite3_column_text(a, FURNE));
        attr("codabonat", sqlite3_column_text(a, PODE));
        attr("codloc", sqlite3_column_text(a, CODCLE));
        /* A TOTAL of 75 gives 50 and one of 750 gives 500, so the result is not capped at 100. */
        num("procent", sqlite3_column_double(a, TOTAL) / 150.0 * 100);
        num("valref", sqlite3_column_double(a, TOTAL));
        attr("nrdisp", sqlite3_column_text(a, NR_DISP));
        date("datadisp", sqlite3_column_text(a, DATADISP));
        fputs("/>", out);
        /* One line per supplement, holding column numbers of the application row rather than
           values. -1 marks a detail that has no column; "lemne" takes the applicant's own CNP. */
        static const struct { int amount, cnp; const char* tip; int furn, pod, cod; } sups[] = {
            {SUMAL, CNP, "lemne", -1, -1, -1}, {SUMAE, CNPE, "electric", FURNE, PODE, CODCLE},
            {SUMAG, CNPG, "gaz", FURNG, PODG, CODCLG}, {SUMAT, CNPT, "termica", FURNT, -1, CODCLT}};
        for (int s = 0; s < 4; ++s) {
            const double amount = sqlite3_column_double(a, sups[s].amount);
            /* A NULL amount reads as 0.0, so this skips absent supplements as well as zero ones. */
            if (amount < 0.5) continue;
            fputs("<drepturiSup", out);
            attr("cnpctr", sqlite3_column_text(a, sups[s].cnp));
            lit("tipaj", sups[s].tip);
            /* The test for -1 must come before the column is read; the null then becomes an empty
               attribute, so all four kinds carry the same attributes. */
            attr("furnizor", sups[s].furn >= 0 ? sqlite3_column_text(a, sups[s].furn) : NULL);
            attr("codabonat", sups[s].pod >= 0 ? sqlite3_column_text(a, sups[s].pod) : NULL);
            attr("codloc", sups[s].cod >= 0 ? sqlite3_column_text(a, sups[s].cod) : NULL);
            num("suma", amount);
            attr("nrdisp", sqlite3_column_text(a, NR_DISP));
            date("datadisp", sqlite3_column_text(a, DATADISP));
            fputs("/>", out);
        }
        fputs("</drepturi>", out);
        /* the members: counted and summed first (the element's attributes), then written */
        sqlite3_bind_int64(members, 1, sqlite3_column_int64(a, NRCRT));
        /* The count and the income stand in the opening tag, ahead of the members, so the query
           runs once for the totals and again for the elements. That avoids storing the members. */
        int count = 0;
        long long income = 0;
        while (sqlite3_step(members) == SQLITE_ROW) {
            ++count;
            /* Each income is rounded before it is added: two members with 10.50 add 11 + 11 = 22,
               not 21. The venit attribute of each member keeps the unrounded value. */
            income += (long long)(sqlite3_column_double(members, 2) + 0.5);
        }
        /* Rewinds the statement but keeps its binding, so the second pass reads the members of the
           same application. */
        sqlite3_reset(members);
        fprintf(out, "<persoane nrpersoane=\"%d\" venitpers=\"%lld\">", count, income);
        while (sqlite3_step(members) == SQLITE_ROW) {
            const unsigned char* name = sqlite3_column_text(members, 0);
            /* The name is split at its first space: "X Y Z" gives nume "X" and prenume "Y Z".
               Without a space, nume stays empty and the whole name goes to prenume. */
            const char* sp = name ? strchr((const char*)name, ' ') : NULL;
            const unsigned char* calitate = sqlite3_column_text(members, 3);
            /* Civil status and occupation are read from the application row, so they are filled in
               only for the member whose CALITATE is exactly "beneficiar"; the others get empty
               attributes. */
            const int holder = calitate && strcmp((const char*)calitate, "beneficiar") == 0;
            fputs("<persoaneM", out);
            attr("cnp", sqlite3_column_text(members, 1));
            fputs(" nume=\"", out);
            if (sp) fwrite(name, 1, (size_t)(sp - (const char*)name), out);
            fputs("\" prenume=\"", out);
            text(sp ? (const unsigned char*)sp + 1 : name);
            fputs("\" tipci=\"CI\" serie=\".\" nrci=\".\" elibci=\"SPCLEP\"", out);
            attr("stareciv", holder ? sqlite3_column_text(a, STCIV) : NULL);
            attr("sprof", holder ? sqlite3_column_text(a, SITPROF) : NULL);
            lit("hand", "NU");
            if (holder) lit("reltit", "Titular");
            else attr("reltit", calitate);
            num("venit", sqlite3_column_double(members, 2));
            fputs("/>", out);
        }
        /* Needed before the next application: SQLite refuses to bind a statement that has been
           stepped and not reset. */
        sqlite3_reset(members);
        fputs("</persoane><venituri lunav=\"02\"", out);
        num("vt", sqlite3_column_double(a, TVENIT));
        fputs("><venituriC codv=\"31\"", out);
        num("sumav", sqlite3_column_double(a, TVENIT));
        fputs("/></venituri></cereri>", out);
    }
    fputs("</date>\n", out);
    /* Buffered data may reach the disk only here, so a full disk can show up as late as this. The
       count is printed only after the close succeeds. */
    if (fclose(out) != 0) return 1;
    sqlite3_finalize(apps);
    sqlite3_finalize(members);
    sqlite3_close(db);
    printf("%ld\n", n);
    return 0;
}
