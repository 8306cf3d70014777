// Feeds damaged inputs to the readers of outside files: the settings (INI) reader, the
// backup-archive reader (.VX3), the RTF filler with its model and the workbook reader of
// the spreadsheet writer. Any input must end in a result or in the reader's own error,
// never in a crash or a sanitizer report.
//
// Without libFuzzer: fuzz_formats ini|vx3|rtf|xlsx [SECONDS] mutates sound seeds at random
// for that long (60 s by default) and prints how many inputs it tried.
#include "core/IniFile.h"
#include "documents/rtf/RTFReplace.h"
#include "periods/import/Vx3Archive.h"
#include "reports/xlsx/XlsxTemplate.h"
#include "reports/xlsx/ZipPackage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

using namespace focuvia;
using focuvia::ini::IniDocument;

namespace {

// The directory is made on the first call and shared by everything after it, so each run
// overwrites the same few file names. It goes away with the static object at normal exit.
QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// Truncating matters because the same path is reused: a short input after a long one must not keep
// the old tail. The file is closed when f leaves scope, before a reader opens it.
void writeBytes(const QString& path, const QByteArray& b) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(b);
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The parsed document is written out and parsed again, so the reader also meets the writer's own
// output. The edits then replace a key, or add it if damage removed it, and store a value holding
// quotes and a line break.
void runIni(const QByteArray& b) {
    const IniDocument doc = IniDocument::fromBytes(b);
    QString v;
    doc.get("INDEX", "NRCRT", &v);
    doc.get("SETARI", "PRIMARIA", &v);
    IniDocument again = IniDocument::fromBytes(doc.toBytes());
    again.set("INDEX", "NRCRT", "42");
    again.set("NOU", "CHEIE", QString::fromUtf8("ŞTEFAN=\"x\"\r\n"));
    (void)again.toBytes();
}

void runVx3(const QByteArray& b) {
    const QString path = scratch().path() + "/F.VX3";
    writeBytes(path, b);
    vx3::ReadLimits limits;
    // 64 << 20 is 67108864. The same limits go to verify and unpack, so a damaged size field meets
    // the same cap in both.
    limits.maxTotal = 64 << 20;
    (void)vx3::verify(path, limits);
    const QString out = scratch().path() + "/unpacked";
    (void)vx3::unpack(path, out, limits);
    // Removed after each input, so that files unpacked from one archive are not there when the
    // next is unpacked.
    QDir(out).removeRecursively();
}

void runRtf(const QByteArray& b) {
    const QString model = scratch().path() + "/Model.rtf";
    writeBytes(model, b);
    TRTFReplace r;
    // A model refused at this stage is a normal result, not a failure, so the run just ends.
    r.RTFSursa = model;
    if (!r.PickDest(scratch().path() + "/Iesire") || !r.BeginDoc()) return;
    try {
        for (int rec = 0; rec < 2; ++rec) {
            // The pairs are added again for each of the two records. The value carries braces and
            // a backslash, which are RTF syntax, besides letters outside ASCII; "[nume]" differs
            // from "[NUME]" by case alone.
            for (const char* p : {"[NUME]", "[CNP]", "[SUMA]", "[DATA]", "[LOCALITATE]", "[nume]"})
                r.AddPair(p, QString::fromUtf8("ŞTEFĂNESCU {\\par} ÎŢ"));
            r.WriteBody();
            r.AddPageBreak();
        }
        r.WriteBodyUntil("[TABEL]");
        r.FinishDoc();
    } catch (const RtfError&) {
    }
    // Placed after the catch so that it runs whether the filling finished or threw RtfError.
    QFile::remove(r.RTFDest);
}

void runXlsx(const QByteArray& b) {
    const QString path = scratch().path() + "/Model.xlsx";
    writeBytes(path, b);
    try {
        XlsxTemplate x;
        if (!x.openTemplate(path, scratch().path())) return;
        // Rows and columns count from 1 here. The later writes hit one cell inside this 20 by 12
        // block and one in row 40, below it.
        for (int row = 1; row <= 20; ++row)
            for (int col = 1; col <= 12; ++col) {
                (void)x.cellText(row, col);
                (void)x.cellFormula(row, col);
            }
        x.setCell(3, 3, QString::fromUtf8("ŞTEFAN"));
        x.setCell(40, 2, 12.5);
        QFile::remove(x.finishWorkbook());
    } catch (const XlsxError&) {
    }
}

// Returns a pointer to the runner, or null for an unknown kind. main turns null into the usage
// text; the libFuzzer entry calls the result directly, so FOCUVIA_FUZZ_KIND must be one of these
// four names.
void (*runnerOf(const char* kind))(const QByteArray&) {
    if (!std::strcmp(kind, "ini")) return runIni;
    if (!std::strcmp(kind, "vx3")) return runVx3;
    if (!std::strcmp(kind, "rtf")) return runRtf;
    if (!std::strcmp(kind, "xlsx")) return runXlsx;
    return nullptr;
}

// The last return serves "xlsx" without testing for it, so kind must already have passed runnerOf.
// The two INI seeds differ in form: CRLF lines with a non-ASCII byte and a comment, then a UTF-8
// byte order mark with LF lines and a quoted value.
std::vector<QByteArray> seeds(const char* kind) {
    const QString src = FOCUVIA_SOURCE_DIR;
    if (!std::strcmp(kind, "ini"))
        return {QByteArray("[SERVER]\r\nVersiune=1.0046\r\n[INDEX]\r\nNRCRT=120\r\nNROM=300\r\n[SETARI]\r\n"
                           "PRIMARIA=B\xC2RLAD\r\nJUDET=VASLUI\r\n;comentariu\r\n[VARIABILE]\r\nLUNA_LUCRU=11.2024\r\n"),
                QByteArray("\xEF\xBB\xBF[A]\nK=\"v\"\n[B]\nX=1\n")};
    if (!std::strcmp(kind, "vx3")) {
        const QString a = scratch().path() + "/seedA.dbf", c = scratch().path() + "/Focuvia.set";
        writeBytes(a, QByteArray(3000, 'A') + "POPESCU ION ŞTEFAN");
        writeBytes(c, "[INDEX]\r\nNRCRT=3\r\n");
        const QString archive = scratch().path() + "/seed.VX3";
        // The seed comes from the project's own writer, so mutations start from an archive with a
        // sound structure.
        vx3::writeArchive({a, c}, archive);
        return {readBytes(archive)};
    }
    if (!std::strcmp(kind, "rtf"))
        return {readBytes(src + "/resources/files/models/Stabilire.rtf"), readBytes(src + "/resources/files/models/Referat.rtf")};
    return {readBytes(src + "/resources/files/models/Stat.xlsx"), readBytes(src + "/resources/files/models/Anexa14.xlsx")};
}

// One mutation of the seed: bytes, cuts, inserts; for a workbook also inside its parts, so
// that the XML reader sees damaged XML and not only a damaged container.
QByteArray mutate(const char* kind, QByteArray b, std::mt19937_64& rng) {
    // About half of the workbook inputs take this way and return early, without the byte edits
    // below. If the container can't be read or has no entries, b is still unchanged and falls
    // through to them.
    if (!std::strcmp(kind, "xlsx") && rng() % 2 == 0) {
        const QString path = scratch().path() + "/seed-in.xlsx";
        writeBytes(path, b);
        try {
            auto entries = xlsx::readZip(path);
            if (!entries.empty()) {
                std::string& d = entries[rng() % entries.size()].data;
                // The emptiness test is repeated before each edit because a cut can leave nothing,
                // and a remainder by a size of zero is undefined.
                for (int e = 0, n = 1 + int(rng() % 6); e < n && !d.empty(); ++e) {
                    switch (rng() % 4) {
                    case 0: d[rng() % d.size()] = char(rng()); break;
                    case 1: d.resize(rng() % (d.size() + 1)); break;
                    case 2: d.insert(rng() % (d.size() + 1), std::string(1 + rng() % 3, "<>\"&/="[rng() % 6])); break;
                    // Row 1048577 is one past the last row of a worksheet, the two row numbers
                    // disagree, and the shared string index is far beyond a small table.
                    case 3: d.insert(rng() % (d.size() + 1), "<row r=\"99999999\"><c r=\"XFD1048577\" t=\"s\"><v>999999</v></c></row>"); break;
                    }
                }
                xlsx::writeZip(path, entries);
                return readBytes(path);
            }
        } catch (const std::exception&) {
        }
    }
    for (int e = 0, n = 1 + int(rng() % 8); e < n; ++e) {
        switch (rng() % 5) {
        case 0: if (!b.isEmpty()) b[int(rng() % b.size())] = char(rng()); break;
        // Extra weight on the first 64 bytes, where a plain random position in a large seed would
        // seldom land.
        case 1: if (b.size() > 64) b[int(rng() % 64)] = char(rng()); break;
        case 2: b.truncate(int(rng() % (b.size() + 1))); break;
        case 3: b.insert(int(rng() % (b.size() + 1)), QByteArray(int(rng() % 64), char(rng()))); break;
        // The offset stays below size - 4, so the four bytes fit: with 9 bytes it is 0 to 4, and
        // the last byte written is at most index 8.
        case 4: if (b.size() > 8) std::memset(b.data() + rng() % (b.size() - 4), rng() % 2 ? 0xFF : 0x00, 4); break;
        }
    }
    return b;
}

}  // namespace

#ifdef FOCUVIA_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // QCoreApplication keeps references to argc and argv, so they are static like the application
    // itself, which is built once and serves all later calls.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    runnerOf(FOCUVIA_FUZZ_KIND)(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
#else
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const char* kind = argc > 1 ? argv[1] : "";
    auto run = runnerOf(kind);
    if (!run) {
        std::fprintf(stderr, "usage: fuzz_formats ini|vx3|rtf|xlsx [SECONDS]\n");
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const std::vector<QByteArray> base = seeds(kind);
    // A fixed seed repeats the same sequence of mutations for a kind; the time limit decides how
    // far it gets.
    std::mt19937_64 rng(20241120);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    long tried = 0;
    // The unchanged seeds run first and count as tried, even when SECONDS is 0.
    for (const QByteArray& s : base) run(s), ++tried;
    while (std::chrono::steady_clock::now() < end) {
        // Each input starts from an unchanged seed, so damage does not build up from one round to
        // the next.
        run(mutate(kind, base[rng() % base.size()], rng));
        ++tried;
    }
    std::printf("fuzz_formats %s: %ld inputs, no crash\n", kind, tried);
    return 0;
}
#endif
