// The office key in the administration window: made once, its page printed, its code typed
// back before the setting can be turned on; the key never in the change log.
#include "safety/admin/BackupKey.h"
#include "safety/anonymize/Anonymize.h"
#include "safety/envelope/OfficeKey.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace focuvia;
using test::readFile;

namespace {

// The code as the page prints it: four lines of hyphenated groups in Courier.
QString codeOnPage(const QByteArray& rtf) {
    const QRegularExpression groups("\\\\b ((?:[A-Z2-7]{1,4}-?)+(?:\\\\line [A-Z2-7-]+)*)");
    const auto m = groups.match(QString::fromLatin1(rtf));
    return m.hasMatch() ? m.captured(1).replace("\\line ", "-").remove(' ') : QString();
}

}  // namespace

TEST(BackupKeyActions, MadeOncePrintedConfirmedThenTurnedOn) {
    test::TestFolders f;
    const Workplace& w = f.workplace();
    {
        Database db;
        CreateMissingTables(db, w);
    }
    const Settings s(w);
    ASSERT_TRUE(s.write("SETARI", "PRIMARIA", "DARMANESTI"));
    test::FakeOperator op;
    EXPECT_EQ(admin::OfficeKeyState(s), admin::KeyState::None);
    EXPECT_FALSE(admin::SetEncryptionAction(w, s, op, true));
    EXPECT_TRUE(op.lastText().contains("numai dupa ce cheia biroului a fost creata"));

    op.texts = {std::nullopt};  // the confirmation put off
    ASSERT_TRUE(admin::CreateOfficeKeyAction(w, s, op));
    EXPECT_EQ(admin::OfficeKeyState(s), admin::KeyState::Unconfirmed);
    ASSERT_EQ(op.opened.size(), 1);
    const QByteArray page = readFile(op.opened[0]);
    EXPECT_TRUE(page.contains("Cod de recuperare a salvarilor \\'97 pastrati-l in dosarul primariei"));
    EXPECT_TRUE(page.contains("DARMANESTI"));
    const auto key = envelope::LoadOfficeKey(s);
    ASSERT_TRUE(key);
    const QString code = codeOnPage(page);
    EXPECT_EQ(code, envelope::RecoveryCode(*key));
#ifndef _WIN32  // (on Windows the folder's ACLs decide)
    EXPECT_EQ(QFile::permissions(op.opened[0]) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
#endif

    // Not on before the code is typed back; a wrong code is refused.
    EXPECT_FALSE(admin::SetEncryptionAction(w, s, op, true));
    EXPECT_FALSE(envelope::EncryptionOn(s));
    op.texts = {envelope::RecoveryCode(envelope::NewOfficeKey())};
    EXPECT_FALSE(admin::ConfirmRecoveryCodeAction(w, s, op));
    EXPECT_TRUE(op.lastText().contains("nu este codul de recuperare"));
    op.texts = {code.toLower()};
    EXPECT_TRUE(admin::ConfirmRecoveryCodeAction(w, s, op));
    EXPECT_EQ(admin::OfficeKeyState(s), admin::KeyState::Confirmed);
    EXPECT_TRUE(admin::SetEncryptionAction(w, s, op, true));
    EXPECT_TRUE(envelope::EncryptionOn(s));

    // A second key is refused: the first stays.
    EXPECT_FALSE(admin::CreateOfficeKeyAction(w, s, op));
    EXPECT_EQ(envelope::LoadOfficeKey(s), key);
    // Printed again on demand.
    ASSERT_TRUE(admin::PrintRecoveryPage(w, s, op));
    EXPECT_EQ(codeOnPage(readFile(op.opened.back())), code);

    // The change log tells what was done, never the key or its code.
    QByteArray log;
    {
        Database db;
        const ResultSet rs = db.query("SELECT ACTIUNE FROM " + Database::table(w.table("Log")));
        for (int r = 0; r < rs.rowCount(); ++r) log += rs.text(r, "ACTIUNE").toUtf8() + "\n";
    }
    log += readFile(Database::resolvePath(w.table("Log")));
    EXPECT_TRUE(log.contains("Creare cheie a biroului"));
    EXPECT_TRUE(log.contains("Criptare salvari la distanta: activata"));
    EXPECT_FALSE(log.contains(QString(code).remove('-').left(12).toLatin1()));
    EXPECT_FALSE(log.toHex().contains(QByteArray(reinterpret_cast<const char*>(key->data()), 8).toHex()));
    EXPECT_FALSE(log.contains(QByteArray(reinterpret_cast<const char*>(key->data()), 8).toHex()));
    for (const auto& m : op.messages) EXPECT_FALSE(m.text.contains(code)) << "shown unasked";

    // The pseudonymised copy leaves the key in the office.
    anonymize::Options o;
    anonymize::anonymizeFolder(w.dataFolder, f.path("copie"), o);
    EXPECT_FALSE(readFile(f.path("copie/Focuvia.set")).toUpper().contains("CRIPTARE"));
    EXPECT_TRUE(readFile(w.dataFolder + "/Focuvia.set").toUpper().contains("CRIPTARE"));
}
