// The remote backup window's flows against the reference server on 127.0.0.1: login,
// verification code, upload, list, download and restore, delete, password change, and
// the remembered account.
#include "remote_support.h"

#include "core/Settings.h"
#include "safety/backup/Backup.h"
#include "safety/remote/CommandFile.h"
#include "safety/remote/RemoteSession.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"
#include "support/Programs.h"

#include <QDate>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace focuvia;
using namespace focuvia::remote;
using focuvia::test::readFile;
using focuvia::test::writeFile;

namespace {

// Walks a RemoteSession through the operator's flows and checks what it shows, which view it is in
// and what ends up on the server. A login comes first and leads to the Account view, or to the
// Code view for a new account; loadList() fills the rows from which restore and delete take their
// ids. The scripted operator supplies answers and texts, set before the call that asks, and
// records titles, texts and hints for the checks. The last tests leave the flows for the server's
// limits and for how a remembered account is stored, the address in the settings and the password
// in the credential store.
QString lastTitle(const test::FakeOperator& op) { return op.messages.empty() ? QString() : op.messages.back().title; }

const QString kEmail = "birou@primaria.ro";
const QString kPassword = "PAROLA1";

// One office: its folders, settings, credential store and exchange with the server.
struct Office {
    // Declared first because settings, store and exchange are built from its paths.
    test::TestFolders folders;
    Settings settings{folders.workplace()};
    test::FakeOperator op;
    FileCredentialStore store{folders.path("credentials")};
    std::unique_ptr<RemoteExchange> exchange;

    explicit Office(quint16 port) {
        ExchangeOptions o;
        o.address = [port]() { return std::optional<ServerAddress>(ServerAddress{"127.0.0.1", port}); };
        o.caFile = test::certificates().ca;
        o.timeoutMs = 20000;
        exchange = std::make_unique<RemoteExchange>(folders.workplace(), o);
        // Gives each office something to back up. The restore test overwrites this file and
        // expects it back.
        writeFile(folders.path("Data/Luni.lst"), "11.2023\r\n12.2023\r\n");
        // 5000 equal bytes compress to very little, so the tests of size limits cannot use this
        // file and write noise of their own.
        writeFile(folders.path("Data/Motive.txt"), QByteArray(5000, 'm'));
    }
    RemoteSession session(const QString& archive = {}) {
        // A new session starts logged out, but shares settings, store and exchange with the
        // office's other sessions. The archive path is the file closeRequested() will send.
        return RemoteSession(folders.workplace(), settings, op, store, *exchange, archive);
    }
};

class RemoteSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        FOCUVIA_LINUX_ONLY("starts the backup server (built for POSIX only) or makes its certificates with openssl");
        ASSERT_TRUE(test::certificates().ok);
        // An account added this way is already confirmed: login goes straight to the Account view.
        // One created by logging in has to enter the mailed code first.
        ASSERT_TRUE(server.addAccount(kEmail, kPassword));
        ASSERT_TRUE(server.start());
    }
    test::ServerProcess server;
};

TEST_F(RemoteSessionTest, LoginRightAndWrong) {
    Office office(server.port());
    auto s = office.session();
    EXPECT_FALSE(s.login(kEmail, "GRESIT", false));
    EXPECT_EQ(lastTitle(office.op), "Conectare la server");
    EXPECT_EQ(office.op.lastText(), "\rParola este incorecta!");
    // Only a refused password brings up the offer to mail it; the successful login below hides it
    // again.
    EXPECT_TRUE(s.emailPassVisible());
    EXPECT_EQ(s.view(), RemoteView::Login);

    // The blanks around the address are taken off before it is used.
    EXPECT_TRUE(s.login(" " + kEmail + " ", kPassword, false));
    EXPECT_FALSE(s.emailPassVisible());
    EXPECT_EQ(s.view(), RemoteView::Account);
    EXPECT_EQ(s.createdOn(), QDate::currentDate().toString("dd.MM.yyyy"));
}

TEST_F(RemoteSessionTest, LoginChecksTheFieldsFirst) {
    Office office(server.port());
    auto s = office.session();
    // The domain is the same as in the good address, so the short part before the @ is what gets
    // it refused.
    EXPECT_FALSE(s.login("ab@primaria.ro", kPassword, false));
    EXPECT_EQ(office.op.lastHint(), "Email incorect!!");
    EXPECT_FALSE(s.login(kEmail, "  ", false));
    EXPECT_EQ(office.op.lastHint(), "Lipseste parola!!");
    // Mistakes in the fields are told as hints. A message would mean the session had gone further
    // than the fields.
    EXPECT_TRUE(office.op.messages.empty());
}

TEST_F(RemoteSessionTest, NewAccountNeedsTheMailedCode) {
    Office office(server.port());
    auto s = office.session();
    // Logging in with an address the server does not know creates the account. It counts as a
    // success, but the view becomes Code and not Account.
    ASSERT_TRUE(s.login("contabil@primaria.ro", "ALTA", false));
    ASSERT_FALSE(office.op.messages.empty());
    EXPECT_EQ(office.op.messages.front().title, "Mesaj de la Server");
    EXPECT_TRUE(office.op.messages.front().text.startsWith("\rContul a fost creat"));
    EXPECT_EQ(s.view(), RemoteView::Code);
    EXPECT_TRUE(s.checkCodeVisible());

    // Operations other than the code are refused until it is entered.
    EXPECT_FALSE(s.loadList());

    // Seven digits are refused with a hint, before the server is asked.
    EXPECT_FALSE(s.checkCode("1234567"));
    EXPECT_EQ(office.op.lastHint(), "Cod incorect!");
    const QString code = server.lastCode();
    ASSERT_EQ(code.size(), 6);
    // The remainder keeps the number within six digits: after 999999 comes 0, which is still a
    // different code.
    const QString wrong = QString::number((code.toInt() + 1) % 1000000);
    EXPECT_FALSE(s.checkCode(wrong));
    EXPECT_EQ(lastTitle(office.op), "Verificare Cod");
    EXPECT_EQ(office.op.lastText(), "\rCodul introdus este incorect!");
    // toInt() loses leading zeros, so a code 001234 is passed as 1234; checkCode() must fill it up
    // to six digits again.
    EXPECT_TRUE(s.checkCode(QString::number(code.toInt())));  // leading zeros are added again
    EXPECT_EQ(s.view(), RemoteView::Account);
    EXPECT_FALSE(s.checkCodeVisible());
}

TEST_F(RemoteSessionTest, UploadListDownloadRestoreDelete) {
    Office office(server.port());
    const Workplace& w = office.folders.workplace();
    const QByteArray months = readFile(office.folders.path("Data/Luni.lst"));
    {
        auto s = office.session();
        ASSERT_TRUE(s.login(kEmail, kPassword, false));
        // For the first upload the remark is cancelled, which does not cancel the upload: it is
        // stored with *** instead. The second loses its outer blanks and its quotes.
        office.op.texts = {std::nullopt, QString(" Inainte de \"inchidere\" ")};
        ASSERT_TRUE(s.upload());
        ASSERT_TRUE(s.upload());
        EXPECT_FALSE(QFile::exists(s.uploadPath()));
        ASSERT_TRUE(s.loadList());
        EXPECT_EQ(s.view(), RemoteView::List);
        ASSERT_EQ(s.rows().size(), 2u);
        EXPECT_EQ(s.rows()[0].remark, "***");
        EXPECT_EQ(s.rows()[1].remark, "Inainte de inchidere");
        // The time was set on another process's side and a slow machine may lag, hence two minutes
        // of tolerance either way.
        EXPECT_LE(qAbs(s.rows()[1].when.secsTo(QDateTime::currentDateTime())), 120);
        s.back();
        // The downloaded list is a scratch file; leaving the List view removes it.
        EXPECT_FALSE(QFile::exists(s.stockPath()));
        EXPECT_EQ(s.view(), RemoteView::Account);
    }
    // The archive of a closing backup goes up by itself and comes back byte for byte.
    const QString archive = office.folders.path("closing.VX3");
    ASSERT_TRUE(backup::SaveDataTo(w, office.op, archive));
    {
        auto s = office.session(archive);
        ASSERT_TRUE(s.login(kEmail, kPassword, false));
        // The archive given to the session is sent without asking for a remark; a fixed one is
        // used, checked below.
        EXPECT_TRUE(s.closeRequested());
    }
    auto s = office.session();
    ASSERT_TRUE(s.login(kEmail, kPassword, false));
    ASSERT_TRUE(s.loadList());
    ASSERT_EQ(s.rows().size(), 3u);
    EXPECT_EQ(s.rows()[2].remark, "Salvare la inchiderea programului.");
    const qint64 id = s.rows()[2].id;
    {
        QString replyPath, error;
        // Fetches the stored file by a bare command, because restoreBackup() would unpack it and
        // leave no bytes to compare.
        ASSERT_TRUE(office.exchange->run(RemoteUserName(kEmail), RemoteRoom(kPassword, "", ""),
                                         {"/GET_FILE " + QString::number(id)}, {}, &replyPath, &error));
        // The server names the attachment after the id, so the id is also the only name accepted
        // here.
        const auto reply = ReadReplyFile(replyPath, w.tempFolder, {QString::number(id)}, {}, &error);
        ASSERT_TRUE(reply) << error.toStdString();
        EXPECT_EQ(readFile(w.tempFolder + "/" + QString::number(id)), readFile(archive));
    }
    // Restore: the data folder gets back what the archive holds.
    ASSERT_TRUE(writeFile(office.folders.path("Data/Luni.lst"), "changed"));
    office.op.answers = {ResultDa};
    ASSERT_TRUE(s.restoreBackup(id));
    EXPECT_EQ(readFile(office.folders.path("Data/Luni.lst")), months);
    EXPECT_FALSE(QFile::exists(s.stockPath()));

    // The last three are kept whatever is asked.
    ASSERT_TRUE(s.loadList());
    const qint64 first = s.rows()[0].id;
    office.op.answers = {ResultDa};
    // The operator agreed, yet the deletion fails: with three backups the oldest is still among
    // the last three.
    EXPECT_FALSE(s.deleteBackup(first));
    ASSERT_TRUE(s.loadList());
    EXPECT_EQ(s.rows().size(), 3u);

    // With a fourth, delete the first: gone from the list here and on the server.
    office.op.texts = {QString("a patra")};
    ASSERT_TRUE(s.upload());
    ASSERT_TRUE(s.loadList());
    ASSERT_EQ(s.rows().size(), 4u);
    ASSERT_EQ(s.rows()[0].id, first);
    // With four backups it may go, but the operator's No still stops it.
    office.op.answers = {ResultNu};
    EXPECT_FALSE(s.deleteBackup(first));
    office.op.answers = {ResultDa};
    ASSERT_TRUE(s.deleteBackup(first));
    EXPECT_EQ(lastTitle(office.op), "Stergere Salvare");
    // The row disappears without a new list being asked for; the loadList() after it confirms that
    // the server deleted it too.
    ASSERT_EQ(s.rows().size(), 3u);
    EXPECT_NE(s.rows()[0].id, first);
    ASSERT_TRUE(s.loadList());
    EXPECT_EQ(s.rows().size(), 3u);
}

TEST_F(RemoteSessionTest, RestoreRefusedInBackupMode) {
    Office office(server.port());
    // A path here means the program is showing an opened archive and not its own data. It is set
    // before the session is made.
    office.folders.workplace().openedArchive = office.folders.path("opened.VX3");
    auto s = office.session();
    ASSERT_TRUE(s.login(kEmail, kPassword, false));
    EXPECT_FALSE(s.restoreAllowed());
    office.op.answers = {ResultDa};
    // No backup was ever uploaded, so the id means nothing; the refusal has to come from the mode.
    EXPECT_FALSE(s.restoreBackup(1));
    EXPECT_EQ(lastTitle(office.op), "Restaurare date");
    for (const auto& m : office.op.messages) EXPECT_NE(m.title, "Incarcare date");  // not even asked
}

TEST_F(RemoteSessionTest, PasswordChange) {
    Office office(server.port());
    {
        auto s = office.session();
        ASSERT_TRUE(s.login(kEmail, kPassword, false));
        // A cancelled input changes nothing, and the old password remains valid for the next call.
        EXPECT_FALSE(s.changePassword(std::nullopt));
        ASSERT_TRUE(s.changePassword(QString("NOUA2")));
        EXPECT_EQ(lastTitle(office.op), "Mesaj de la Server");
        // The password goes with each request, so the session must have taken over the new one or
        // this would be refused.
        EXPECT_TRUE(s.loadList());  // the session goes on with the new password
    }
    auto s = office.session();
    EXPECT_FALSE(s.login(kEmail, kPassword, false));
    EXPECT_EQ(office.op.lastText(), "\rParola este incorecta!");
    EXPECT_TRUE(s.login(kEmail, "NOUA2", false));
}

TEST_F(RemoteSessionTest, PasswordByMailReplacesItInTheMailbox) {
    Office office(server.port());
    auto s = office.session();
    EXPECT_FALSE(s.login(kEmail, "GRESIT", false));
    ASSERT_TRUE(s.emailPassVisible());
    // Takes no argument: the address is the one from the failed login, so a login has to be tried
    // first.
    ASSERT_TRUE(s.emailPassword());
    EXPECT_FALSE(s.emailPassVisible());
    EXPECT_EQ(lastTitle(office.op), "Mesaj de la Server");
    // The server puts its mails as files in this folder, where the test can read them.
    QDir outbox(server.store() + "/outbox");
    const auto mails = outbox.entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(mails.size(), 1);
    const QString text = QString::fromUtf8(readFile(outbox.filePath(mails.last()))).trimmed();
    // The password is the last word of the mail. The text was trimmed before, or a line end would
    // stick to it.
    EXPECT_TRUE(s.login(kEmail, text.section(' ', -1), false));
}

// The server's limits: an account's quota, the size of one archive (told in the reply),
// and a request far beyond it (the connection is dropped before it is read).
TEST(RemoteServerLimits, UploadsBeyondTheLimitsAreRefused) {
    FOCUVIA_LINUX_ONLY("starts the backup server (built for POSIX only) or makes its certificates with openssl");
    ASSERT_TRUE(test::certificates().ok);
    struct Case {
        const char* what;
        QStringList options;
        qint64 archiveBytes;
        bool serverMessage;
    };
    // In the first two cases the request is read and refused in a reply, which the operator sees.
    // The third sends 3 << 20, that is 3145728 bytes, against a limit of 100; the connection is
    // dropped and only the client's own message appears.
    const std::vector<Case> cases = {
        {"quota", {"--quota", "100"}, 5000, true},
        {"one archive too large", {"--max-archive", "100"}, 5000, true},
        {"request far beyond the limit", {"--max-archive", "100"}, 3 << 20, false},
    };
    for (const Case& c : cases) {
        test::ServerProcess server;
        ASSERT_TRUE(server.addAccount(kEmail, kPassword));
        ASSERT_TRUE(server.start(c.options));
        Office office(server.port());
        QByteArray noise(int(c.archiveBytes), Qt::Uninitialized);
        // A fixed seed gives the same bytes in each run, so a failure can be repeated.
        QRandomGenerator gen(7);
        for (int i = 0; i < noise.size(); ++i) noise[i] = char(gen.generate());
        // A real archive of incompressible bytes: refused for its size, not its form.
        const QString archive = office.folders.path("closing.VX3");
        ASSERT_TRUE(writeFile(office.folders.path("noise/Noise.bin"), noise));
        backup::WriteArchive(office.folders.path("noise"), archive);
        // Random bytes do not shrink, so the archive is at least as large as its content and
        // surely over the limit of 100.
        ASSERT_GE(QFileInfo(archive).size(), c.archiveBytes);
        auto s = office.session(archive);
        // A failed login would satisfy this line too; the title checked next shows that it was the
        // save that failed.
        EXPECT_FALSE(s.login(kEmail, kPassword, false) && s.closeRequested()) << c.what;
        EXPECT_EQ(lastTitle(office.op), "Salvare pe server") << c.what;
        EXPECT_EQ(office.op.lastText(), "\rSalvarea nu s-a facut!") << c.what;
        bool told = false;
        for (const auto& m : office.op.messages) told = told || m.title == "Mesaj de la Server";
        EXPECT_EQ(told, c.serverMessage) << c.what;
        // A session without an archive, used to ask the server itself: a refused upload must not
        // appear in the list.
        auto list = office.session();
        ASSERT_TRUE(list.login(kEmail, kPassword, false));
        ASSERT_TRUE(list.loadList());
        EXPECT_TRUE(list.rows().empty()) << c.what;
    }
}

// Connections are bounded: with one allowed and one held open, the next is not let in;
// once the first goes, the server takes new ones again.
TEST(RemoteServerLimits, ConnectionsAreBounded) {
    FOCUVIA_LINUX_ONLY("starts the backup server (built for POSIX only) or makes its certificates with openssl");
    ASSERT_TRUE(test::certificates().ok);
    test::ServerProcess server;
    ASSERT_TRUE(server.addAccount(kEmail, kPassword));
    ASSERT_TRUE(server.start({"--max-connections", "1"}));
    Office office(server.port());
    {
        QSslSocket held;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        // The raw socket needs the test CA as well, or the handshake would fail.
        conf.setCaCertificates(QSslCertificate::fromPath(test::certificates().ca));
        held.setSslConfiguration(conf);
        held.connectToHostEncrypted("127.0.0.1", server.port());
        ASSERT_TRUE(held.waitForEncrypted(60000));
        // The held client speaks the protocol itself and stops after the greeting. The address has
        // no account, yet it is accepted: at this point only the connection counts, not the
        // password.
        held.write(remote::encodeFrame(remote::FrameHello, remote::helloPayload("095x@y.ro", "P")));
        ASSERT_TRUE(held.waitForReadyRead(60000));
        // Waiting for the acceptance makes sure the one place is taken before the second client
        // tries. The first byte of a frame tells its type.
        EXPECT_EQ(held.read(1), QByteArray(1, remote::FrameAccepted));

        auto s = office.session();
        EXPECT_FALSE(s.login(kEmail, kPassword, false));
        EXPECT_EQ(lastTitle(office.op), "Transmitere date");
        EXPECT_EQ(office.op.lastText(), "\rServerul este ocupat. Reincercati in cateva minute.");
        // Closes at once, without the usual goodbye, as a client that disappears would.
        held.abort();
    }
    QElapsedTimer t;
    t.start();
    bool in = false;
    // The server may need a moment to notice that the place is free, so the login is repeated with
    // a new session until it succeeds or a minute has passed.
    while (!in && t.elapsed() < 60000) {
        auto s = office.session();
        in = s.login(kEmail, kPassword, false);
    }
    EXPECT_TRUE(in);
}

TEST(RemoteCredentials, RememberForgetAndOldPasswordMoved) {
    test::TestFolders f;
    Settings settings(f.workplace());
    FileCredentialStore store(f.path("credentials"));
    // Each character becomes its code in three decimal digits: A is 65, so 065, and B is 66, so
    // 066.
    EXPECT_EQ(EncodeThreeDigits("AB"), "065066");
    EXPECT_EQ(DecodeThreeDigits("065066"), "AB");
    // Five digits cannot be split in threes; the result is empty, not the part that could be read.
    EXPECT_EQ(DecodeThreeDigits("06506"), "");

    // An old installation left the password in Local.set: moved once, wiped there.
    settings.writeProgram("PS", EncodeThreeDigits("VECHE"));
    settings.writeProgram("EM", EncodeThreeDigits(kEmail));
    settings.write("CONST", "MEMOPASS", "DA");
    // Loading also changes things: the password is returned, put in the store and blanked in the
    // settings, so a second load finds it in the store only.
    RememberedAccount a = LoadRememberedAccount(settings, store);
    EXPECT_TRUE(a.remember);
    EXPECT_EQ(a.email, kEmail);
    EXPECT_EQ(a.password, "VECHE");
    EXPECT_EQ(settings.readProgram("PS"), "");
    // Looks in the file itself and for the coded form, since the digits can be turned back into
    // the password by anyone who reads them.
    EXPECT_FALSE(readFile(f.workplace().programSettingsPath()).contains(EncodeThreeDigits("VECHE").toLatin1()));

    StoreRememberedAccount(settings, store, true, "alt@primaria.ro", "NOUA");
    EXPECT_EQ(settings.readProgram("EM"), EncodeThreeDigits("alt@primaria.ro"));
    EXPECT_FALSE(readFile(f.workplace().programSettingsPath()).contains("NOUA"));
    EXPECT_EQ(store.readPassword(), QString("NOUA"));

    // Unticked: both forgotten.
    StoreRememberedAccount(settings, store, false, "alt@primaria.ro", "NOUA");
    EXPECT_EQ(settings.read("CONST", "MEMOPASS"), "NU");
    a = LoadRememberedAccount(settings, store);
    EXPECT_FALSE(a.remember);
    EXPECT_EQ(settings.readProgram("EM"), "");
    // No value at all, which is different from a stored empty password.
    EXPECT_FALSE(store.readPassword().has_value());
}

}  // namespace
