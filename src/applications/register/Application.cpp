// Reading an application row and the plain decimal form of its numbers.
#include "applications/register/Application.h"

#include <cmath>

namespace focuvia::reg {

// Takes a native date or text in one of two forms, so "2024-11-05" and "05.11.2024" give the same
// day. NULL and text in neither form give a null QDate instead of an error.
static QDate dateOf(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    const QString s = v.toString();
    QDate d = QDate::fromString(s, "yyyy-MM-dd");
    if (!d.isValid()) d = QDate::fromString(s, "dd.MM.yyyy");
    return d;
}

Application Application::fromResult(const ResultSet& rs, int r) {
    Application a;
    auto t = [&](const char* c) { return rs.text(r, c); };
    auto n = [&](const char* c) { return rs.number(r, c); };
    // Rounds to the nearest whole number, so a count that arrives as 2.9999999 is read as 3, where
    // a plain cast would give 2.
    auto i = [&](const char* c) { return qint64(std::llround(rs.number(r, c))); };
    a.nrcrt = i("NRCRT");
    a.lunadec = i("LUNADEC");
    a.lunacrt = i("LUNACRT");
    a.subsemn = t("SUBSEMN");
    a.cnp = t("CNP");
    a.localit = t("LOCALIT");
    a.adresa = t("ADRESA");
    a.nrMembri = i("NR_MEMBRI");
    a.tvenit = n("TVENIT");
    a.venitm = n("VENITM");
    a.l416 = t("L416");
    a.asf = t("ASF");
    a.cuajut = t("CUAJUT");
    a.sumal = n("SUMAL");
    a.titg = t("TITG");
    a.cnpg = t("CNPG");
    a.furng = t("FURNG");
    a.codclg = t("CODCLG");
    a.podg = t("PODG");
    a.sumag = n("SUMAG");
    a.tite = t("TITE");
    a.cnpe = t("CNPE");
    a.furne = t("FURNE");
    a.codcle = t("CODCLE");
    a.pode = t("PODE");
    a.sumae = n("SUMAE");
    a.titt = t("TITT");
    a.cnpt = t("CNPT");
    a.furnt = t("FURNT");
    a.codclt = t("CODCLT");
    a.sumat = n("SUMAT");
    a.cuantum = n("CUANTUM");
    a.nrLuni = i("NR_LUNI");
    a.total = n("TOTAL");
    a.nrDisp = t("NR_DISP");
    a.nrCere = i("NR_CERE");
    a.dataCere = dateOf(rs.value(r, "DATACERE"));
    a.dataDisp = dateOf(rs.value(r, "DATADISP"));
    a.statut = t("STATUT");
    a.cumodif = t("CUMODIF");
    a.motivr = t("MOTIVR");
    a.stciv = t("STCIV");
    a.sitscol = t("SITSCOL");
    a.nrcam = i("NRCAM");
    a.asig = t("ASIG");
    a.copii14 = i("COPII14");
    a.copii18 = i("COPII18");
    a.sitprof = t("SITPROF");
    return a;
}

QString leiPerMonth(double amount) { return plainNumber(amount, 2) + " lei/luna"; }

QString plainNumber(double value, int maxDecimals) {
    // NaN and infinity would otherwise be printed as words, which no numeric field can read back.
    if (!std::isfinite(value)) return "0";
    QString s = QString::number(value, 'f', maxDecimals);
    // Zeros go only when there is a decimal point; without this test 100 at no decimals would
    // shrink to "1". With two decimals 30.5 goes "30.50", "30.5", and 30 goes "30.00", "30.",
    // "30".
    if (s.contains('.')) {
        while (s.endsWith('0')) s.chop(1);
        if (s.endsWith('.')) s.chop(1);
    }
    // A small negative such as -0.001 at two decimals prints as "-0.00" and has been cut to "-0"
    // by now.
    if (s == "-0") s = "0";
    return s;
}

}  // namespace focuvia::reg
