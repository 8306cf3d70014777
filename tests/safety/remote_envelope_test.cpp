// Encrypted remote backups through the reference server: what the server keeps cannot be
// read without the office key; the office's workstations restore with the key, a new PC
// with the recovery code; a wrong code or a damaged file changes nothing.
#include "remote_support.h"

#include "core/Settings.h"
#include "periods/import/Vx3Archive.h"
#include "safety/backup/Backup.h"
#include "safety/envelope/Envelope.h"
#include "safety/remote/CommandFile.h"
#include "safety/remote/RemoteSession.h"
#include "storage/ChangeLog.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"
#include "inflate_everything.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"
#include "support/ToolProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>

using namespace focuvia;
using namespace focuvia::remote;
using test::readFile;
using test::inflateEverything;
using test::writeFile;

namespace {

// Drives remote sessions, the exchange under them and the command-line tool against a running
// server process, and compares what the server holds on disk with what each client gets back. The
// fixture starts a server with one account; an Office supplies the client side, with its folders,
// settings, scripted operator and credential store. A test fills an office, turns encryption on,
// uploads, then reads the stored file straight from the server's folder. The key lives in the
// office's settings, so copying or withholding Focuvia.set decides who needs the recovery code.
// Answers and typed texts must be put in op before the call that asks for them.
const QString kEmail = "birou@primaria.ro";
const QString kPassword = "PAROLA1";
// A digit string found nowhere else in the test data. The tests search for its bytes to tell
// whether a stored backup can be read.
const QString kCnp = "2900315123458";

// Every file under a folder, for "nothing left in Temp".
QStringList filesUnder(const QString& folder) {
    QStringList out;
    // Hidden is needed because the iterator otherwise passes over dot files, and a leftover with
    // such a name would go unseen.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    return out;
}

// Members are built in the order written: settings, store and exchange take their paths from
// folders, so folders must stay first. It is then also destroyed last.
struct Office {
    test::TestFolders folders;
    Settings settings{folders.workplace()};
    test::FakeOperator op;
    FileCredentialStore store{folders.path("credentials")};
    std::unique_ptr<RemoteExchange> exchange;

    // The port is known only once the server runs, so it is passed in and captured by value; the
    // callback outlives this constructor. Without the test CA the server's certificate would be
    // refused.
    explicit Office(quint16 port) {
        ExchangeOptions o;
        o.address = [port]() { return std::optional<ServerAddress>(ServerAddress{"127.0.0.1", port}); };
        o.caFile = test::certificates().ca;
        o.timeoutMs = 20000;
        exchange = std::make_unique<RemoteExchange>(folders.workplace(), o);
    }
    RemoteSession session(const QString& archive = {}) {
        // An empty archive gives an ordinary session. With a path, closeRequested() uploads that
        // file.
        return RemoteSession(folders.workplace(), settings, op, store, *exchange, archive);
    }
    const Workplace& w() const { return folders.workplace(); }
    // The register with one applicant, the change log and the month list.
    void fill() {
        Database db;
        CreateMissingTables(db, w());
        // The table name is joined into the text because SQL parameters can stand for values only;
        // the two values are bound.
        db.exec("INSERT INTO " + Database::table(w().table("Cereri")) + " (NRCRT, CNP, SUBSEMN) VALUES (1, ?, ?)",
                {kCnp, QStringLiteral("IONESCU MARIA")});
        AddLog(db, w(), "Pornire program");
        // A failed ASSERT leaves only fill(), not the test that called it. The Database goes out
        // of scope on return, before a test reads the table as a plain file.
        ASSERT_TRUE(writeFile(folders.path("Data/Luni.lst"), "11.2023\r\n12.2023\r\n"));
    }
    // The raw bytes of the table file, so comparing two offices is byte for byte and not row by
    // row.
    QByteArray cereri() const { return readFile(w().table("Cereri")); }
    // The stored backups' bytes as the server keeps them.
    qint64 lastBackup() {
        // Logs in with a session of its own, so callers need none open. EXPECT is used because
        // ASSERT cannot stand in a function that returns a value.
        auto s = session();
        EXPECT_TRUE(s.login(kEmail, kPassword, false));
        EXPECT_TRUE(s.loadList());
        // The newest backup is the last row. 0 means an empty list, which the tests read as
        // "nothing was stored".
        return s.rows().empty() ? 0 : s.rows().back().id;
    }
};

// The test framework builds a new fixture object for each test, so each has its own server process
// and no test depends on backups sent by another.
class RemoteEnvelopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        FOCUVIA_LINUX_ONLY("starts the backup server (built for POSIX only) or makes its certificates with openssl");
        ASSERT_TRUE(test::certificates().ok);
        ASSERT_TRUE(server.addAccount(kEmail, kPassword));
        ASSERT_TRUE(server.start());
    }
    // Reads the server's file directly and not through a download, so no client code can have
    // changed or opened the bytes.
    QByteArray stored(qint64 id) { return readFile(server.store() + "/archives/" + QString::number(id) + ".vx3"); }
    test::ServerProcess server;
};

// The office's key, confirmed, with encryption on.
envelope::OfficeKey encrypt(const Settings& s) {
    const auto key = envelope::CreateOfficeKey(s);
    EXPECT_TRUE(key);
    // The code must belong to the key just created, so it is derived from that key, as if the
    // operator had typed back what was shown. Encryption is turned on only after this
    // confirmation.
    EXPECT_TRUE(envelope::ConfirmRecoveryCode(s, envelope::RecoveryCode(*key)));
    EXPECT_TRUE(envelope::SetEncryption(s, true));
    return *key;
}

}  // namespace

TEST_F(RemoteEnvelopeTest, SealedOnTheServerRestoredByTheOfficeAndByANewPc) {
    Office office(server.port());
    office.fill();
    const envelope::OfficeKey key = encrypt(office.settings);
    // Taken before any upload: the reference for both restores below.
    const QByteArray cereri = office.cereri();
    {
        auto s = office.session();
        ASSERT_TRUE(s.login(kEmail, kPassword, false));
        EXPECT_TRUE(s.serverTakesEnvelopes());
        // The remark that upload() asks for.
        office.op.texts = {QString("criptata")};
        ASSERT_TRUE(s.upload());
    }
    // The save at closing goes up sealed too, and no code is asked or shown meanwhile.
    const QString closing = office.folders.path("closing.VX3");
    // The local archive stays in clear and is sealed only on its way up, so it can serve as the
    // control for the search below.
    ASSERT_TRUE(backup::SaveDataTo(office.w(), office.op, closing));
    // Only messages from this index on belong to the closing; earlier ones may have shown the code
    // for good reason.
    const size_t asked = office.op.messages.size();
    office.op.texts.clear();
    {
        auto s = office.session(closing);
        ASSERT_TRUE(s.login(kEmail, kPassword, false));
        EXPECT_TRUE(s.closeRequested());
    }
    for (size_t i = asked; i < office.op.messages.size(); ++i)
        EXPECT_FALSE(office.op.messages[i].text.contains(envelope::RecoveryCode(key))) << "shown during the closing";
    const qint64 id = office.lastBackup();
    ASSERT_GT(id, 0);
    // Ids are given one after another, so id - 1 is the backup with the remark and id the one from
    // closing.
    for (qint64 n : {id - 1, id}) {
        const QByteArray bytes = stored(n);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_TRUE(envelope::IsEnvelopeStart(bytes));
        ASSERT_TRUE(writeFile(office.folders.path("stored"), bytes));
        // verify() takes a path, hence the copy on disk. The reader of plain archives must not
        // accept an envelope.
        EXPECT_FALSE(vx3::verify(office.folders.path("stored")).ok);
        EXPECT_FALSE(bytes.contains(kCnp.toLatin1()));
        // The search of the raw bytes would miss a number that was merely compressed, so whatever
        // can be inflated is searched too.
        EXPECT_FALSE(inflateEverything(bytes).contains(kCnp.toLatin1()));
    }
    // Without this hit, the misses above could come from a search that never finds anything.
    EXPECT_TRUE(inflateEverything(readFile(closing)).contains(kCnp.toLatin1())) << "the detector finds it in clear";

    // Another workstation of the office: same data folder settings, so same key; not asked.
    {
        Office second(server.port());
        second.fill();
        // QFile::copy does not overwrite, so the file must go first. The settings object exists
        // already, so the key has to be read from the new file at restore time.
        ASSERT_TRUE(QFile::remove(second.folders.path("Data/Focuvia.set")));
        ASSERT_TRUE(QFile::copy(office.folders.path("Data/Focuvia.set"), second.folders.path("Data/Focuvia.set")));
        // Both offices are filled with the same row. Spoiling the table first makes sure that
        // equality below comes from the restore.
        ASSERT_TRUE(writeFile(second.w().table("Cereri"), "schimbat"));
        auto s = second.session();
        ASSERT_TRUE(s.login(kEmail, kPassword, false));
        second.op.answers = {ResultDa};
        ASSERT_TRUE(s.restoreBackup(id));
        EXPECT_TRUE(second.op.texts.empty());
        EXPECT_EQ(second.cereri(), cereri);
        EXPECT_TRUE(filesUnder(second.w().tempFolder).isEmpty()) << "nothing left in Temp";
    }
    // A new PC without the office's data: the recovery code, typed as people type.
    {
        Office fresh(server.port());
        auto s = fresh.session();
        ASSERT_TRUE(s.login(kEmail, kPassword, false));
        fresh.op.answers = {ResultDa};
        // Lower case with blanks for dashes: a code AB-CD would be typed as ab cd and must still
        // be accepted.
        fresh.op.texts = {envelope::RecoveryCode(key).toLower().replace('-', ' ')};
        ASSERT_TRUE(s.restoreBackup(id));
        EXPECT_EQ(fresh.cereri(), cereri);
        // The settings file is part of the backup and carries the key, so after one restore with
        // the code this PC holds the key itself.
        EXPECT_EQ(envelope::LoadOfficeKey(fresh.settings), key) << "the restored settings bring the key";
    }
}

TEST_F(RemoteEnvelopeTest, WrongCodeOrDamagedFileChangesNothing) {
    Office office(server.port());
    office.fill();
    encrypt(office.settings);
    {
        auto s = office.session();
        ASSERT_TRUE(s.login(kEmail, kPassword, false));
        office.op.texts = {QString("x")};
        ASSERT_TRUE(s.upload());
    }
    const qint64 id = office.lastBackup();
    // One text serves a wrong code, a mistyped code and damaged bytes alike; the message box gets
    // it with a carriage return in front.
    const QString failure = "\r" + envelope::DecryptFailureText();

    Office fresh(server.port());
    fresh.fill();
    const QByteArray before = fresh.cereri();
    auto s = fresh.session();
    ASSERT_TRUE(s.login(kEmail, kPassword, false));  // (writes MEMOPASS)
    const QByteArray settingsBefore = readFile(fresh.folders.path("Data/Focuvia.set"));
    // Checks each place a restore could touch. A DataBAK folder or a file in Temp would show that
    // it had gone further than reading the backup.
    auto unchanged = [&]() {
        EXPECT_EQ(fresh.cereri(), before);
        EXPECT_EQ(readFile(fresh.folders.path("Data/Focuvia.set")), settingsBefore);
        EXPECT_FALSE(QDir(fresh.w().programFolder + "/DataBAK").exists());
        EXPECT_TRUE(filesUnder(fresh.w().tempFolder).isEmpty()) << "nothing left in Temp";
    };
    // Another office's code (a sound code of another key), a code with a typo, no code.
    const QString otherCode = envelope::RecoveryCode(envelope::NewOfficeKey());
    // The second code has characters 20 to 22, counted from 0, replaced by QQQ. The rest stays in
    // place and the length is the same, so the typo cannot be noticed by length.
    for (const auto& typed : std::vector<std::optional<QString>>{otherCode, otherCode.left(20) + "QQQ" + otherCode.mid(23)}) {
        fresh.op.answers = {ResultDa};
        fresh.op.texts = {typed};
        EXPECT_FALSE(s.restoreBackup(id));
        EXPECT_EQ(fresh.op.lastText(), failure);
        unchanged();
    }
    fresh.op.answers = {ResultDa};
    // nullopt is a cancelled input box, not an empty text.
    fresh.op.texts = {std::nullopt};
    const size_t shown = fresh.op.messages.size();
    EXPECT_FALSE(s.restoreBackup(id));
    EXPECT_EQ(fresh.op.messages.size(), shown + 1) << "only the question: a cancelled code is no failure";
    unchanged();

    // One byte flipped in the stored file: the right code does not help.
    const QString storedPath = server.store() + "/archives/" + QString::number(id) + ".vx3";
    QByteArray bytes = readFile(storedPath);
    // XOR with 0x20 changes exactly one bit, 0x41 to 0x61 for instance. The byte surely differs
    // while the file size stays the same, so a check of the length would not notice it.
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
    ASSERT_TRUE(writeFile(storedPath, bytes));
    fresh.op.answers = {ResultDa};
    // The right code, read from the uploading office, so the failure can only come from the
    // changed byte.
    fresh.op.texts = {envelope::RecoveryCode(*envelope::LoadOfficeKey(office.settings))};
    EXPECT_FALSE(s.restoreBackup(id));
    EXPECT_EQ(fresh.op.lastText(), failure);
    unchanged();
}

TEST_F(RemoteEnvelopeTest, SettingOffSendsThePlainArchive) {
    Office office(server.port());
    office.fill();
    encrypt(office.settings);
    ASSERT_TRUE(envelope::SetEncryption(office.settings, false));
    const QString closing = office.folders.path("closing.VX3");
    ASSERT_TRUE(backup::SaveDataTo(office.w(), office.op, closing));
    {
        auto s = office.session(closing);
        ASSERT_TRUE(s.login(kEmail, kPassword, false));
        ASSERT_TRUE(s.closeRequested());
    }
    const QByteArray bytes = stored(office.lastBackup());
    // With encryption off the closing archive is stored unchanged, byte for byte.
    EXPECT_EQ(bytes, readFile(closing));
    EXPECT_FALSE(envelope::IsEnvelopeStart(bytes));

    // Asked for but impossible (the key damaged since): nothing leaves the computer.
    ASSERT_TRUE(office.settings.write("CRIPTARE", "ACTIVA", "DA"));
    // Written straight into the settings, past SetEncryption(), to get a state where encryption is
    // wanted but the key is unusable. The upload must then fail and not fall back to the plain
    // archive.
    ASSERT_TRUE(office.settings.write("CRIPTARE", "CHEIE", "00"));
    const qint64 before = office.lastBackup();
    auto s = office.session();
    ASSERT_TRUE(s.login(kEmail, kPassword, false));
    office.op.texts = {QString("y")};
    EXPECT_FALSE(s.upload());
    // The newest id has not moved, so the server stored nothing.
    EXPECT_EQ(office.lastBackup(), before);
}

TEST_F(RemoteEnvelopeTest, ServerChecksTheFramingOfEnvelopes) {
    Office office(server.port());
    office.fill();
    const envelope::OfficeKey key = encrypt(office.settings);
    const QString closing = office.folders.path("closing.VX3");
    ASSERT_TRUE(backup::SaveDataTo(office.w(), office.op, closing));
    ASSERT_TRUE(envelope::Seal(closing, key, office.folders.path("Srv")));
    QByteArray cut = readFile(office.folders.path("Srv"));
    // Losing the last byte leaves the start of the envelope intact, so looking at the start alone
    // would not reveal the cut.
    cut.chop(1);
    ASSERT_TRUE(writeFile(office.folders.path("Srv"), cut));
    QString replyPath, error;
    // Goes through the exchange directly, because a session would make and seal its own archive.
    // run() succeeds here: it reports on the transfer, while the server's refusal is in the reply,
    // as reply->failed.
    ASSERT_TRUE(office.exchange->run(RemoteUserName(kEmail), RemoteRoom(kPassword, "", ""), {"/PUT_FILE cut"},
                                     {office.folders.path("Srv")}, &replyPath, &error));
    const auto reply = ReadReplyFile(replyPath, office.w().tempFolder, {}, {}, &error);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->failed);
    EXPECT_EQ(office.lastBackup(), 0);
}

TEST_F(RemoteEnvelopeTest, ToolUploadsSealedAndRestoresWithTheCodeFromAFile) {
    Office office(server.port());
    office.fill();
    const envelope::OfficeKey key = encrypt(office.settings);
    const QString serverArg = "127.0.0.1:" + QString::number(server.port());
    // Shared by each remote call of the tool; the command and its arguments are added behind.
    const QStringList account{"remote", "--server", serverArg, "--ca", test::certificates().ca, "--email", kEmail,
                              "--password", kPassword};
    // The tool is given only the data folder, yet the backup arrives sealed: the setting and the
    // key are found in that folder.
    auto up = test::runTool(account + QStringList{"upload", office.w().dataFolder, "din unealta"});
    ASSERT_EQ(up.code, 0) << up.err.toStdString();
    const qint64 id = office.lastBackup();
    EXPECT_TRUE(envelope::IsEnvelopeStart(stored(id)));

    test::TestFolders fresh;
    const QString data = fresh.path("Data");
    auto noCode = test::runTool(account + QStringList{"restore", QString::number(id), data});
    // Without a code the tool stops with 1, names the missing option and writes no table.
    EXPECT_EQ(noCode.code, 1);
    EXPECT_TRUE(noCode.err.contains("--recovery-code-file"));
    EXPECT_FALSE(QFile::exists(data + "/Cereri.dbf"));
    // A well-formed code of another key, so the failure comes at decryption and not at reading the
    // code.
    ASSERT_TRUE(writeFile(fresh.path("gresit.txt"), envelope::RecoveryCode(envelope::NewOfficeKey()).toUtf8()));
    auto wrong = test::runTool(account + QStringList{"--recovery-code-file", fresh.path("gresit.txt"), "restore",
                                                     QString::number(id), data});
    EXPECT_EQ(wrong.code, 1);
    EXPECT_TRUE(wrong.err.contains(envelope::DecryptFailureText()));
    EXPECT_FALSE(QFile::exists(data + "/Cereri.dbf"));
    // The line end is deliberate: a code saved with a text editor usually has one, and it must not
    // count as part of the code.
    ASSERT_TRUE(writeFile(fresh.path("cod.txt"), envelope::RecoveryCode(key).toUtf8() + "\n"));
    auto ok = test::runTool(account + QStringList{"--recovery-code-file", fresh.path("cod.txt"), "restore",
                                                  QString::number(id), data});
    ASSERT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_EQ(readFile(data + "/Cereri.dbf"), office.cereri());

    // Downloaded as it is stored, the envelope restores with the local restore too.
    const QString got = fresh.path("salvare.env");
    // get needs no code, since it saves the envelope without opening it.
    ASSERT_EQ(test::runTool(account + QStringList{"get", QString::number(id), got}).code, 0);
    EXPECT_TRUE(envelope::IsEnvelope(got));
    test::TestFolders other;
    const QString data2 = other.path("Data");
    EXPECT_EQ(test::runTool({"restore", data2, got}).code, 1);
    EXPECT_FALSE(QFile::exists(data2 + "/Cereri.dbf"));
    // For the local restore the option follows the command name; the remote calls above put it
    // before.
    auto local = test::runTool({"restore", "--recovery-code-file", fresh.path("cod.txt"), data2, got});
    ASSERT_EQ(local.code, 0) << local.err.toStdString();
    EXPECT_EQ(readFile(data2 + "/Cereri.dbf"), office.cereri());
}
