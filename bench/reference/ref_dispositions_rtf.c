/* The separate dispositions of one month written by hand: the model read and cut at its
 * placeholders once, every approved application of the month filled from its row into one
 * buffered output, a page break between two documents.
 *
 *   ref_dispositions_rtf NATIVE.sqlite MODEL.rtf MONTHKEY OUT.rtf
 *
 * Prints the number of documents written. */
#include <ctype.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

/* Splits the model into literal pieces, each followed by at most one placeholder, and then replays
   that list for every row. The bytes before the body are written once, the pieces once per
   application, and the model's tail from its last brace once at the end. Placeholder names are
   matched to the table while cutting, and their columns are looked up after the statement is
   prepared, so the row loop works with indexes alone. rtfText and main share the stream out. */
static FILE* out;

/* UTF-8 text into RTF: ASCII as it is (with \ { } escaped), other letters as \uN? */
static void rtfText(const unsigned char* s) {
    if (!s) return;
    while (*s) {
        unsigned c = *s;
        if (c < 0x80) {
            if (c == '\\' || c == '{' || c == '}') putc('\\', out);
            putc((int)c, out);
            ++s;
            continue;
        }
        unsigned cp = 0;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        cp = c & (0x3F >> extra);
        ++s;
        /* Stops at the first byte that is not a continuation byte. The closing zero is one such
           byte, so a sequence cut short does not run past the end of the string. */
        for (int k = 0; k < extra && (*s & 0xC0) == 0x80; ++k, ++s) cp = (cp << 6) | (*s & 0x3F);
        /* RTF takes a signed 16-bit number here, so 64257 is written as -1279. The question mark
           is what readers without Unicode support show instead. */
        fprintf(out, "\\u%d?", cp > 32767 ? (int)cp - 65536 : (int)cp);
    }
}

/* The placeholders of the model and where their values come from. */
enum Source { Column, Fixed, Amount, Date, Title };
/* For Fixed, what is the text itself; for the other sources it is a column name in Cereri. Names
   are compared without regard to case and the first match wins. */
static const struct { const char* name; enum Source source; const char* what; } kPlaceholders[] = {
    {"JUDET", Fixed, "VASLUI"}, {"LOC", Fixed, "BARLAD"}, {"LOCART", Fixed, "Municipiului "}, {"NR", Column, "NR_DISP"},
    {"DATA", Fixed, "01.04.2030"}, {"NrCerere", Column, "NR_CERE"}, {"DataCerere", Date, "DATACERE"},
    {"Data01", Fixed, "01.04.2030"}, {"dlui", Title, "CNP"}, {"Nume", Column, "SUBSEMN"}, {"CNP", Column, "CNP"},
    {"SL", Fixed, "X"}, {"SE", Fixed, "X"}, {"SG", Fixed, "X"}, {"ST", Fixed, "X"}, {"SumaL", Amount, "SUMAL"},
    {"SumaE", Amount, "SUMAE"}, {"SumaG", Amount, "SUMAG"}, {"SumaT", Amount, "SUMAT"}, {"Suma", Amount, "CUANTUM"},
    {"CuAjut", Column, "CUAJUT"}, {"Domiciliu", Column, "ADRESA"}, {"Perioada", Fixed, "noiembrie 2029 - martie 2030"},
    {"PRIMAR", Fixed, "STEFANESCU ION"}, {"SECRETAR", Fixed, ""}, {"LocArt", Fixed, "Municipiului "},
};
enum { kKnown = sizeof kPlaceholders / sizeof kPlaceholders[0] };

/* text points into the model buffer and is not terminated, so the model must stay allocated until
   the last document is written. */
struct Piece { const char* text; size_t length; int placeholder; /* -1: text only */ };

int main(int argc, char** argv) {
    if (argc != 5) {
        fputs("usage: ref_dispositions_rtf NATIVE.sqlite MODEL.rtf MONTHKEY OUT.rtf\n", stderr);
        return 2;
    }
    FILE* m = fopen(argv[2], "rb");
    if (!m) return 1;
    fseek(m, 0, SEEK_END);
    const long size = ftell(m);
    fseek(m, 0, SEEK_SET);
    /* The extra byte holds a closing zero, which strstr and strrchr below depend on. */
    char* model = malloc((size_t)size + 1);
    if (fread(model, 1, (size_t)size, m) != (size_t)size) return 1;
    model[size] = 0;
    fclose(m);
    /* header up to the first \pard, body, the last closing brace */
    const char* bodyStart = strstr(model, "\\pard");
    const char* bodyEnd = strrchr(model, '}');
    if (!bodyStart || !bodyEnd || bodyEnd < bodyStart) return 1;
    /* Enough for the worst case: each placeholder uses up at least its two brackets, and one
       closing piece is added. */
    struct Piece* pieces = malloc(sizeof(struct Piece) * (size_t)(bodyEnd - bodyStart + 1));
    int count = 0;
    const char* p = bodyStart;
    const char* from = p;
    while (p < bodyEnd) {
        if (*p == '[') {
            const char* close = memchr(p, ']', (size_t)(bodyEnd - p));
            if (close) {
                for (int k = 0; k < kKnown; ++k) {
                    const size_t n = strlen(kPlaceholders[k].name);
                    /* The lengths must be equal, so [SumaL] is not taken for Suma. An unknown name
                       stays in the text, and the scan moves on by one character, so in "[x [NR]"
                       the inner placeholder is still found. */
                    if ((size_t)(close - p - 1) == n && strncasecmp(p + 1, kPlaceholders[k].name, n) == 0) {
                        pieces[count++] = (struct Piece){from, (size_t)(p - from), k};
                        from = p = close + 1;
                        goto next;
                    }
                }
            }
        }
        ++p;
    next:;
    }
    /* The text after the last placeholder, possibly empty; -1 tells the row loop to write nothing
       after it. */
    pieces[count++] = (struct Piece){from, (size_t)(bodyEnd - from), -1};

    sqlite3* db = NULL;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) return 1;
    sqlite3_stmt* st = NULL;
    /* The cast reads the leading number of a value such as "123/2029" as 123. A blank or
       non-numeric NR_DISP becomes 0 and is left out. */
    if (sqlite3_prepare_v2(db,
                           "SELECT * FROM Cereri WHERE CAST(NR_DISP AS FLOAT)>=1 AND CAST(NR_DISP AS FLOAT)<=1000000"
                           " AND LUNACRT=? AND STATUT='APROBAT' ORDER BY NR_DISP",
                           -1, &st, NULL) != SQLITE_OK) {
        fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_bind_int(st, 1, atoi(argv[3]));
    /* SELECT * leaves the column positions to the table, so they are looked up by name once. -1
       means no such column: its placeholder then gets empty text, or 0.00 for an amount. */
    int column[kKnown];
    for (int k = 0; k < kKnown; ++k) {
        column[k] = -1;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            if (strcasecmp(sqlite3_column_name(st, c), kPlaceholders[k].what) == 0) column[k] = c;
    }
    out = fopen(argv[4], "wb");
    if (!out) return 1;
    static char buffer[1 << 20];
    setvbuf(out, buffer, _IOFBF, sizeof buffer);
    fwrite(model, 1, (size_t)(bodyStart - model), out);
    long documents = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        /* Tests the count before raising it, so the first document gets no page break. */
        if (documents++) fputs("\\page\n", out);
        for (int i = 0; i < count; ++i) {
            fwrite(pieces[i].text, 1, pieces[i].length, out);
            const int k = pieces[i].placeholder;
            if (k < 0) continue;
            switch (kPlaceholders[k].source) {
            case Fixed: rtfText((const unsigned char*)kPlaceholders[k].what); break;
            case Column: rtfText(column[k] >= 0 ? sqlite3_column_text(st, column[k]) : NULL); break;
            case Amount: fprintf(out, "%.2f", column[k] >= 0 ? sqlite3_column_double(st, column[k]) : 0.0); break;
            case Date: {
                const unsigned char* iso = column[k] >= 0 ? sqlite3_column_text(st, column[k]) : NULL;
                /* Any value not 10 characters long leaves the placeholder empty. */
                if (iso && strlen((const char*)iso) == 10) fprintf(out, "%.2s.%.2s.%.4s", iso + 8, iso + 5, iso);
                break;
            }
            case Title: {
                const unsigned char* cnp = column[k] >= 0 ? sqlite3_column_text(st, column[k]) : NULL;
                /* A first digit of 2 or 6 selects "doamnei"; everything else, a missing CNP
                   included, gives "domnului". */
                fputs(cnp && (cnp[0] == '2' || cnp[0] == '6') ? "doamnei" : "domnului", out);
                break;
            }
            }
        }
    }
    /* Starts with the model's last closing brace, which ends the group opened in the header. */
    fputs(bodyEnd, out);
    if (fclose(out) != 0) return 1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    free(pieces);
    free(model);
    printf("%ld\n", documents);
    return 0;
}
