#include "reports/agency/AnpisExport.h"

#include "core/Helpers.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <cmath>
#include <unordered_map>

namespace focuvia::agency {

QString anpisNumber(double x) {
    if (x == 0) return "0";
    return QString::number(x, 'g', 15);
}

namespace {

struct ProgressGuard {
    Operator& op;
    ~ProgressGuard() { op.progressHide(); }
};

QString dateText(const QVariant& v) {
    const QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString(), Qt::ISODate);
    return d.isValid() ? d.toString("dd.MM.yyyy") : QString();
}

}  // namespace

QString exportAnpisXml(Database& db, const Workplace& w, const Settings& settings, Operator& op,
                       const AnpisInput& in) {
    const QString cif = settings.read("SETARI", "SIRUES");
    const QString fileName = "Date_" + cif + "v2.xml";
    const QString path = QDir(in.folder).filePath(fileName);
    if (QFileInfo::exists(path) &&
        op.message("Extragere date ANPIS-XML", "\r Fisierul Date_" + cif + "v2.xml exista!\rDoriti sa-l inlocuim?",
                   BtnDa | BtnNu, KindWarning) != ResultDa)
        return {};
    ResultSet apps = db.query(QStringList{"SELECT *", "FROM " + Database::table(w.table("Cereri")),
                                          "WHERE LUNACRT = ?", "AND TOTAL > 0", "ORDER BY NR_CERE"},
                              {in.monthKey});
    if (apps.isEmpty()) {
        op.message("Export ANPIS", "\rNu aveti nicio cerere aprobata!", BtnOK, KindError);
        return {};
    }
    op.setProgressText("Generez XML-ul...");
    op.progressShow();
    ProgressGuard guard{op};
    ResultSet people = db.query("SELECT * FROM " + Database::table(w.table("Oameni")) + " ORDER BY NRCRT, NROM");
    std::unordered_map<qint64, std::vector<int>> byApp;
    const int pNrcrt = people.columnIndex("NRCRT");
    for (int i = 0; i < people.rowCount(); ++i) byApp[people.value(i, pNrcrt).toLongLong()].push_back(i);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw StorageError("\rNu pot scrie fisierul " + path + "!");
    QXmlStreamWriter x(&file);
    x.setAutoFormatting(true);
    x.writeStartDocument("1.0");
    x.writeStartElement("date");
    x.writeAttribute("judet", settings.read("SETARI", "JUDET"));
    x.writeAttribute("cifuat", cif);
    x.writeAttribute("primaria", settings.read("SETARI", "PRIMARIA"));
    x.writeAttribute("nrCereri", QString::number(apps.rowCount()));
    x.writeAttribute("anul", in.monthText.mid(3, 4));
    x.writeAttribute("luna", in.monthText.left(2));
    const int month = in.monthText.left(2).toInt();
    const QString lunav = QString("%1").arg(month <= 1 ? 12 : month - 1, 2, 10, QChar('0'));

    for (int r = 0; r < apps.rowCount(); ++r) {
        auto t = [&](const char* c) { return apps.text(r, c); };
        auto n = [&](const char* c) { return anpisNumber(apps.number(r, c)); };
        auto d = [&](const char* c) { return dateText(apps.value(r, c)); };
        const qint64 kids = apps.integer(r, "COPII14") + apps.integer(r, "COPII18");
        x.writeStartElement("cereri");
        x.writeAttribute("idCerere", QString::number(r + 1));
        x.writeAttribute("nrinreg", n("NR_CERE"));
        x.writeAttribute("datareg", d("DATACERE"));
        x.writeAttribute("cnpt", t("CNP"));
        x.writeAttribute("titcont", t("SUBSEMN"));
        x.writeAttribute("iban", "");
        x.writeAttribute("banca", "");
        x.writeAttribute("datacer", d("DATACERE"));
        x.writeAttribute("nrcop", QString::number(kids));
        x.writeAttribute("nrmaj", QString::number(apps.integer(r, "NR_MEMBRI") - kids));

        x.writeStartElement("cereriAdr");
        x.writeAttribute("localitate", t("LOCALIT"));
        x.writeAttribute("strada", t("ADRESA"));
        for (const char* e : {"numar", "bl", "sc", "et", "ap", "sector", "email", "telefon"}) x.writeAttribute(e, "");
        x.writeAttribute("modloc", "casa cu curte");
        x.writeAttribute("nrcam", n("NRCAM"));
        x.writeAttribute("rjloc", "proprietate personala");
        x.writeAttribute("provloc", "mostenire");
        x.writeAttribute("tiploc", "TIP B");
        x.writeEndElement();

        x.writeStartElement("cereriAprb");
        x.writeAttribute("nrmembri", n("NR_MEMBRI"));
        x.writeAttribute("vt", n("TVENIT"));
        x.writeAttribute("vm", n("VENITM"));
        x.writeEndElement();

        x.writeStartElement("drepturi");
        x.writeStartElement("drepturiAI");
        x.writeAttribute("cnpctr", t("CNP"));
        x.writeAttribute("tipaj", "electric");
        x.writeAttribute("furnizor", t("FURNE"));
        x.writeAttribute("codabonat", t("PODE"));
        x.writeAttribute("codloc", t("CODCLE"));
        x.writeAttribute("procent", in.cu1 == 0 ? QString("0") : anpisNumber(apps.number(r, "TOTAL") / double(in.cu1) * 100));
        x.writeAttribute("valref", n("TOTAL"));
        x.writeAttribute("nrdisp", t("NR_DISP"));
        x.writeAttribute("datadisp", d("DATADISP"));
        x.writeEndElement();
        struct Sup { const char* amount; const char* cnp; const char* tip; const char* furn; const char* pod; const char* cod; };
        const Sup sups[] = {{"SUMAL", "CNP", "lemne", nullptr, nullptr, nullptr},
                            {"SUMAE", "CNPE", "electric", "FURNE", "PODE", "CODCLE"},
                            {"SUMAG", "CNPG", "gaz", "FURNG", "PODG", "CODCLG"},
                            {"SUMAT", "CNPT", "termica", "FURNT", nullptr, "CODCLT"}};
        for (const Sup& s : sups) {
            if (RoundHalfUp(apps.number(r, s.amount)) <= 0) continue;
            x.writeStartElement("drepturiSup");
            x.writeAttribute("cnpctr", t(s.cnp));
            x.writeAttribute("tipaj", s.tip);
            x.writeAttribute("furnizor", s.furn ? t(s.furn) : QString());
            x.writeAttribute("codabonat", s.pod ? t(s.pod) : QString());
            x.writeAttribute("codloc", s.cod ? t(s.cod) : QString());
            x.writeAttribute("suma", n(s.amount));
            x.writeAttribute("nrdisp", t("NR_DISP"));
            x.writeAttribute("datadisp", d("DATADISP"));
            x.writeEndElement();
        }
        x.writeEndElement();  // drepturi

        const auto it = byApp.find(apps.integer(r, "NRCRT"));
        static const std::vector<int> none;
        const std::vector<int>& members = it == byApp.end() ? none : it->second;
        qint64 income = 0;
        for (int m : members) income += RoundHalfUp(people.number(m, "VENIT"));
        x.writeStartElement("persoane");
        x.writeAttribute("nrpersoane", QString::number(members.size()));
        x.writeAttribute("venitpers", QString::number(income));
        for (int m : members) {
            const QString name = people.text(m, "TITULAR");
            const int sp = name.indexOf(' ');
            const bool holder = people.text(m, "CALITATE").compare("beneficiar", Qt::CaseInsensitive) == 0;
            x.writeStartElement("persoaneM");
            x.writeAttribute("cnp", people.text(m, "CNP"));
            x.writeAttribute("nume", sp < 0 ? QString() : name.left(sp));
            x.writeAttribute("prenume", sp < 0 ? name : name.mid(sp + 1));
            x.writeAttribute("tipci", "CI");
            x.writeAttribute("serie", ".");
            x.writeAttribute("nrci", ".");
            x.writeAttribute("elibci", "SPCLEP");
            x.writeAttribute("stareciv", holder ? t("STCIV") : QString());
            x.writeAttribute("sprof", holder ? t("SITPROF") : QString());
            x.writeAttribute("hand", "NU");
            x.writeAttribute("reltit", holder ? QString("Titular") : people.text(m, "CALITATE"));
            x.writeAttribute("venit", anpisNumber(people.number(m, "VENIT")));
            x.writeEndElement();
        }
        x.writeEndElement();  // persoane

        x.writeStartElement("venituri");
        x.writeAttribute("lunav", lunav);
        x.writeAttribute("vt", n("TVENIT"));
        x.writeStartElement("venituriC");
        x.writeAttribute("codv", "31");
        x.writeAttribute("sumav", n("TVENIT"));
        x.writeEndElement();
        x.writeEndElement();

        x.writeEndElement();  // cereri
    }
    x.writeEndElement();
    x.writeEndDocument();
    if (x.hasError() || !file.commit()) throw StorageError("\rNu pot scrie fisierul " + path + "!");
    op.progressHide();
    op.message("Export Date ANPIS", "\rXML-ul a fost creat: Date_" + cif + "v2.xml\rTrimiteti-l la ANPIS!", BtnOK,
               KindInfo);
    return path;
}

}  // namespace focuvia::agency
