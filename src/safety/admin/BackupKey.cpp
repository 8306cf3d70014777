// The office key in the administration window.
#include "safety/admin/BackupKey.h"

#include "core/Cp1250.h"
#include "core/DesktopDocument.h"
#include "core/Helpers.h"
#include "core/PrivateFiles.h"
#include "storage/ChangeLog.h"
#include "storage/sql/Database.h"

#include <QDate>
#include <QFile>

namespace focuvia::admin {

namespace {

const QString kTitle = QStringLiteral("Administrare program");

// Plain text as RTF: control characters escaped, everything past ASCII as its
// Windows-1250 byte.
QByteArray rtfText(const QString& text) {
    QByteArray out;
    for (char c : cp1250::encode(text)) {
        // Plain char may be signed, in which case bytes past ASCII would be negative and the test
        // against 0x80 would miss them. The dash in the page title, byte 0x97, must come out as
        // \'97.
        const auto u = static_cast<unsigned char>(c);
        // The comma joins both appends into the one statement governed by the if, so the backslash
        // is added only before characters that RTF would read as markup.
        if (c == '\\' || c == '{' || c == '}') out += '\\', out += c;
        else if (u >= 0x80) out += "\\'" + QByteArray::number(u, 16).rightJustified(2, '0');
        else out += c;
    }
    return out;
}

// Logging is best effort. It runs after the action has succeeded, so an exception here is
// swallowed and does not turn a finished action into a failure.
void log(const Workplace& w, const QString& text) {
    if (!HasChangeLog(w)) return;
    try {
        Database db;
        AddLog(db, w, text);
    } catch (const std::exception&) {
    }
}

}  // namespace

QString RecoveryPageTitle() {
    return QStringLiteral("Cod de recuperare a salvarilor \u2014 pastrati-l in dosarul primariei");
}

// The page is built completely in memory and written in one go, so the file is not touched before
// the content is ready. All variable text must pass through rtfText, or a brace in an
// institution's name would break the document.
bool WriteRecoveryPage(const QString& path, const Settings& s, const envelope::OfficeKey& key) {
    const QString code = envelope::RecoveryCode(key);
    const QStringList groups = code.split('-');
    QStringList lines;
    // Four groups go on each printed line to make the code easier to copy by hand; mid() stops at
    // the end of the list, so ten groups would give lines of 4, 4 and 2.
    for (int i = 0; i < groups.size(); i += 4) lines << groups.mid(i, 4).join('-');
    const QString uat = (s.read("SETARI", "UAT") + " " + s.read("SETARI", "PRIMARIA")).trimmed();
    const QString county = s.read("SETARI", "JUDET").trimmed();

    // The code page and font character set declared here must match the Windows-1250 bytes rtfText
    // produces. Measures are in twips, so the page is A4.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset238 Arial;}"
                     "{\\f1\\fmodern\\fcharset238 Courier New;}}\r\n"
                     "\\paperw11906\\paperh16838\\margl1417\\margr1417\\margt1417\\margb1417\r\n";
    rtf += "\\pard\\qc\\sa360\\b\\fs32 " + rtfText(RecoveryPageTitle()) + "\\b0\\par\r\n";
    rtf += "\\pard\\sa120\\fs22 " + rtfText("Institutia: " + (uat.isEmpty() ? QStringLiteral("-") : uat) +
                                          (county.isEmpty() ? QString() : ", judetul " + county)) +
           "\\par\r\n";
    rtf += rtfText("Data: " + QDate::currentDate().toString("dd.MM.yyyy")) + "\\par\r\n";
    rtf += rtfText("Identificatorul cheii: " + QString::fromLatin1(envelope::KeyId(key).toHex()).toUpper()) +
           "\\par\r\n";
    // The code is set in the fixed-width font f1. The line breaks keep it in one centred
    // paragraph, and the formatting is switched back afterwards.
    rtf += "\\pard\\qc\\sb360\\sa360\\f1\\fs36\\b ";
    for (const QString& l : lines) rtf += rtfText(l) + "\\line ";
    rtf += "\\b0\\f0\\fs22\\par\r\n";
    const QStringList notes{
        "Acest cod este cheia cu care programul cripteaza salvarile trimise pe serverul de salvari. Operatorul "
        "serverului nu le poate citi; fara acest cod nici biroul nu le mai poate restaura pe un calculator nou.",
        "Pastrati pagina in dosarul primariei, intr-un loc incuiat. Nu o trimiteti prin e-mail, nu o fotografiati "
        "si nu o lasati langa calculator.",
        "Restaurarea pe un calculator nou: Copie - Copie / Recupereaza date la Distanta - Incarca datele in program. "
        "Programul cere atunci acest cod. Literele mici sau mari, spatiile si liniutele nu conteaza.",
        "Pe calculatoarele biroului codul nu este cerut: cheia se afla in fisierul de setari al datelor.",
    };
    for (const QString& n : notes) rtf += "\\pard\\sa160\\fs22 " + rtfText(n) + "\\par\r\n";
    rtf += "}\r\n";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // The call stands between opening, which creates the file, and writing, so the code is not put
    // into the file before access to it has been restricted.
    RestrictToOwner(path);
    // write() may only fill a buffer, so a full disk can show up as late as flush(). Both must
    // succeed before the page counts as written.
    return f.write(rtf) == rtf.size() && f.flush();
}

// The order matters: a key that is stored but cannot be loaded is Damaged, and confirmation is
// only asked about for a key that loads.
KeyState OfficeKeyState(const Settings& s) {
    if (!envelope::HasStoredKey(s)) return KeyState::None;
    if (!envelope::LoadOfficeKey(s)) return KeyState::Damaged;
    return envelope::KeyConfirmed(s) ? KeyState::Confirmed : KeyState::Unconfirmed;
}

QString KeyStateText(KeyState state) {
    switch (state) {
    case KeyState::None: return QStringLiteral("Cheia biroului nu a fost creata.");
    case KeyState::Unconfirmed: return QStringLiteral("Cheia biroului exista; codul de recuperare nu a fost confirmat.");
    case KeyState::Confirmed: return QStringLiteral("Cheia biroului exista si codul de recuperare a fost confirmat.");
    case KeyState::Damaged: return QStringLiteral("Cheia biroului din setari este deteriorata!");
    }
    // Reached only for a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new state is not handled.
    return {};
}

bool PrintRecoveryPage(const Workplace& w, const Settings& s, Operator& op) {
    const auto key = envelope::LoadOfficeKey(s);
    if (!key) {
        // Loading fails both for an absent key and for a damaged one; OfficeKeyState tells them
        // apart so that the message fits.
        op.message(kTitle, "\r" + KeyStateText(OfficeKeyState(s)), BtnOK, KindError);
        return false;
    }
    const QString path = TempFileName(w, QStringLiteral("CodRecuperare"), QStringLiteral(".rtf"));
    // An empty path means that no temporary name was obtained; the test comes first, so no write
    // is tried then.
    if (path.isEmpty() || !WriteRecoveryPage(path, s, *key)) {
        op.message(kTitle, QStringLiteral("\rNu pot scrie pagina codului de recuperare!"), BtnOK, KindError);
        return false;
    }
    // The page stays in Temp (owner only) until the program ends; it is never copied elsewhere.
    ShowDocument(op, path, kTitle, QString());
    // True means that the page was written and passed on for display, not that it was printed.
    return true;
}

bool ConfirmRecoveryCodeAction(const Workplace& w, const Settings& s, Operator& op) {
    // Checked before the question, so the operator does not type a long code when there is no key
    // to compare it with.
    if (!envelope::LoadOfficeKey(s)) {
        op.message(kTitle, "\r" + KeyStateText(OfficeKeyState(s)), BtnOK, KindError);
        return false;
    }
    const auto typed = op.askText(QStringLiteral("Confirmare cod de recuperare"),
                                  QStringLiteral("Scrieti codul de recuperare de pe pagina tiparita:"), QString());
    // Cancelling ends quietly, while a wrong code gets a message. The key stays unconfirmed in
    // both cases.
    if (!typed) return false;
    if (!envelope::ConfirmRecoveryCode(s, *typed)) {
        op.message(kTitle,
                   QStringLiteral("\rCodul scris nu este codul de recuperare al cheii biroului.\rVerificati pagina "
                                  "tiparita si incercati din nou."),
                   BtnOK, KindError);
        return false;
    }
    log(w, QStringLiteral("Confirmare cod de recuperare a salvarilor"));
    op.message(kTitle,
               QStringLiteral("\rCodul de recuperare a fost confirmat.\rPuteti activa \"Criptare salvari la distanta\"."),
               BtnOK, KindInfo);
    return true;
}

bool CreateOfficeKeyAction(const Workplace& w, const Settings& s, Operator& op) {
    // A damaged key is still a stored key, so it blocks a new one as well. Replacing it would
    // leave the backups encrypted with the old key without the key they need.
    if (envelope::HasStoredKey(s)) {
        op.message(kTitle,
                   QStringLiteral("\rBiroul are deja o cheie. Salvarile criptate existente se pot restaura numai cu "
                                  "ea, de aceea nu se creeaza alta."),
                   BtnOK, KindError);
        return false;
    }
    if (!envelope::CreateOfficeKey(s)) {
        op.message(kTitle, QStringLiteral("\rNu pot scrie cheia in setarile datelor!"), BtnOK, KindError);
        return false;
    }
    log(w, QStringLiteral("Creare cheie a biroului pentru salvarile la distanta"));
    op.message(kTitle,
               QStringLiteral("\rCheia biroului a fost creata.\rTipariti pagina cu codul de recuperare si pastrati-o "
                              "in dosarul primariei; apoi scrieti codul o data, pentru confirmare."),
               BtnOK, KindInfo);
    // The results of these two steps are not used: the key exists by now, so the function returns
    // true even if the page fails or the operator cancels. The key then stays unconfirmed, and
    // both steps can be repeated on their own.
    PrintRecoveryPage(w, s, op);
    ConfirmRecoveryCodeAction(w, s, op);
    return true;
}

bool SetEncryptionAction(const Workplace& w, const Settings& s, Operator& op, bool on) {
    // Read before the setting is written, because the log entry at the end depends on whether the
    // value really changed.
    const bool before = envelope::EncryptionRequested(s);
    // Only switching on needs a confirmed key; switching off is always let through to the write.
    if (on && !envelope::KeyConfirmed(s)) {
        op.message(kTitle,
                   QStringLiteral("\rCriptarea se poate activa numai dupa ce cheia biroului a fost creata si codul ei "
                                  "de recuperare a fost confirmat."),
                   BtnOK, KindError);
        // The state in force is returned, not the one asked for, so the check box can be set back.
        return envelope::EncryptionOn(s);
    }
    if (!envelope::SetEncryption(s, on)) {
        op.message(kTitle, QStringLiteral("\rNu pot scrie setarea in fisierul de setari!"), BtnOK, KindError);
        return envelope::EncryptionOn(s);
    }
    // Setting the value it already had adds nothing to the change log.
    if (before != on)
        log(w, on ? QStringLiteral("Criptare salvari la distanta: activata")
                  : QStringLiteral("Criptare salvari la distanta: dezactivata"));
    return on;
}

}  // namespace focuvia::admin
