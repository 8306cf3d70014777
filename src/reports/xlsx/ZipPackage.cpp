// libzip behind readZip/writeZip.
#include "reports/xlsx/ZipPackage.h"

#include "reports/xlsx/XlsxTemplate.h"

#include <QFile>
#include <algorithm>
#include <zip.h>

namespace focuvia::xlsx {

namespace {

// libzip takes file names in UTF-8 on Windows (it opens them through the wide calls) and
// in the file-name encoding elsewhere.
QByteArray zipFileName(const QString& path) {
#ifdef _WIN32
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}
QString zipErrorText(int code) {
    // The text belongs to the temporary error object, so it is copied into t before zip_error_fini
    // frees it.
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    QString t = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return t;
}
}  // namespace

// Each entry is checked against its directory record first and then inflated. za is a plain handle
// without a destructor, so each XlsxError thrown in the loop is preceded by zip_close.
std::vector<ZipEntry> readZip(const QString& path) {
    int err = 0;
    zip_t* za = zip_open(zipFileName(path).constData(), ZIP_RDONLY, &err);
    if (!za)
        throw XlsxError(QString("\rFisierul %1 nu este un registru Excel (.xlsx) valid:\r%2")
                            .arg(path, zipErrorText(err)));
    std::vector<ZipEntry> out;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    out.reserve(size_t(n));
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // A field of st holds a value only when its bit is set in valid, so this test must come
        // before st.size is used.
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || !st.name) {
            zip_close(za);
            throw XlsxError(QString("\rFisierul %1 este deteriorat.").arg(path));
        }
        ZipEntry e;
        e.name = st.name;
        if (!e.name.empty() && e.name.back() == '/') continue;  // folder entry
        // A part of exactly 2 GiB (2^31 bytes) still passes; one byte more is refused.
        if (st.size > (zip_uint64_t(1) << 31)) {
            zip_close(za);
            throw XlsxError(QString("\rFisierul %1 este prea mare.").arg(path));
        }
        // The size is only what the directory claims: the part grows with what really
        // inflates, so a damaged directory cannot make it take gigabytes up front.
        e.data.reserve(size_t(std::min<zip_uint64_t>(st.size, zip_uint64_t(1) << 20)));
        zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
        bool whole = f != nullptr;
        while (whole) {
            char chunk[32768];
            const zip_int64_t got = zip_fread(f, chunk, sizeof chunk);
            // 0 is the end of the entry, a negative result a read error; only the first leaves
            // whole true.
            if (got <= 0) {
                whole = got == 0;
                break;
            }
            // Stops once the part outgrows its declared size. The opposite case, say 100 bytes
            // declared and 60 delivered, leaves the loop with whole still true and is caught by
            // the size comparison below.
            if (e.data.size() + zip_uint64_t(got) > st.size) whole = false;
            else e.data.append(chunk, size_t(got));
        }
        if (f) zip_fclose(f);
        if (!whole || e.data.size() != st.size) {
            zip_close(za);
            throw XlsxError(QString("\rFisierul %1 este deteriorat (%2).").arg(path, QString::fromStdString(e.name)));
        }
        out.push_back(std::move(e));
    }
    zip_close(za);
    return out;
}

void writeZip(const QString& path, const std::vector<ZipEntry>& entries) {
    if (QFile::exists(path))
        throw XlsxError(QString("\rFisierul %1 exista deja.").arg(path));
    int err = 0;
    // ZIP_EXCL also refuses a file that appeared after the exists test above.
    zip_t* za = zip_open(zipFileName(path).constData(), ZIP_CREATE | ZIP_EXCL, &err);
    if (!za)
        throw XlsxError(QString("\rNu pot scrie fisierul %1:\r%2").arg(path, zipErrorText(err)));
    for (const ZipEntry& e : entries) {
        // With 0 as last argument libzip neither copies nor frees the bytes. It reads them during
        // zip_close, so entries must stay unchanged until then.
        zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
        zip_int64_t idx = src ? zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (idx < 0) {
            // zip_file_add takes over src only when it succeeds; after a failure the caller still
            // has to free it.
            if (src) zip_source_free(src);
            QString why = QString::fromUtf8(zip_strerror(za));
            zip_discard(za);
            throw XlsxError(QString("\rNu pot scrie fisierul %1:\r%2").arg(path, why));
        }
        // Large sheets are packed fast; small parts as tightly as usual.
        zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, e.data.size() > (1u << 20) ? 1 : 6);
    }
    // Packing and writing happen in this call, so a full disk shows up here. A failed zip_close
    // leaves za allocated, hence the zip_discard, after its message has been copied.
    if (zip_close(za) != 0) {
        QString why = QString::fromUtf8(zip_strerror(za));
        zip_discard(za);
        QFile::remove(path);
        throw XlsxError(QString("\rNu pot scrie fisierul %1:\r%2").arg(path, why));
    }
}

}  // namespace focuvia::xlsx
