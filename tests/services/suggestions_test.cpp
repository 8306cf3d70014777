// The suggestion dialog's checks, the query as the endpoint receives it, the answer and
// what is remembered.
#include "http_support.h"

#include "services/suggestions/Suggestions.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace focuvia;
using namespace focuvia::suggestions;

namespace {

// Follows a suggestion from filled-in fields to remembered ones. BuildQuery checks and encodes the
// fields, Send puts the query to a local test server, ReportResult tells the operator and stores
// the fields or keeps the text, and InitialFields reads back what was stored. Tests that need
// input start from the valid fields made here. ReportResult has to follow Send, since it works
// from Send's result.
SuggestionFields good() {
    SuggestionFields f;
    f.nume = "Ion Popescu";
    f.comuna = "BUHUSI / BACAU";
    f.telefon = "0722123456";
    f.mail = "ion@primaria.ro";
    f.produs = "Buna ziua\nva rog";
    return f;
}

TEST(SuggestionChecks, FieldsAreCheckedInOrder) {
    struct Case {
        const char* what;
        std::function<void(SuggestionFields&)> change;
        QString hint;  // empty: accepted
    };
    // Each refused case breaks one field of a valid set, so the hint can come from that field
    // only. Line breaks do not count towards the length: Bun and progra give 3 + 6 = 9 characters,
    // one too few, while Bun and program give 10 and pass.
    const std::vector<Case> cases = {
        {"accepted", [](SuggestionFields&) {}, ""},
        {"short name", [](SuggestionFields& f) { f.nume = "  Io  "; }, "Nume incorect!"},
        {"phone with blanks and dashes", [](SuggestionFields& f) { f.telefon = "07 22-123 456"; }, ""},
        {"nine digits", [](SuggestionFields& f) { f.telefon = "072212345"; }, "Telefon incorect!"},
        {"bad e-mail", [](SuggestionFields& f) { f.mail = "ion.primaria.ro"; }, "Email incorect!"},
        {"nine characters in two lines", [](SuggestionFields& f) { f.produs = "Bun\nprogra"; }, "Sugestia dvs e prea scurta!"},
        {"ten characters in two lines", [](SuggestionFields& f) { f.produs = "Bun\nprogram"; }, ""},
        {"blanks do not count", [](SuggestionFields& f) { f.produs = "  a    b  \n   "; }, "Sugestia dvs e prea scurta!"},
        {"two lines Buna ziua, va rog", [](SuggestionFields& f) { f.produs = "Buna ziua\r\nva rog"; }, ""},
    };
    for (const Case& c : cases) {
        // A new operator for each case, otherwise an accepted case would still see the hint of a
        // refused one before it.
        test::FakeOperator op;
        SuggestionFields f = good();
        c.change(f);
        const QString query = BuildQuery(op, f);
        EXPECT_EQ(op.lastHint(), c.hint) << c.what;
        EXPECT_EQ(query.isEmpty(), !c.hint.isEmpty()) << c.what;
    }
}

TEST(SuggestionQuery, EveryReservedCharacterIsEncoded) {
    EXPECT_EQ(EncodeQueryValue("Ion Popescu"), "Ion+Popescu");
    EXPECT_EQ(EncodeQueryValue("ion@x.ro"), "ion%40x.ro");
    // A blank becomes +, so a real + has to be sent as %2B or it would be read back as a blank.
    EXPECT_EQ(EncodeQueryValue("a&b=c#d%e+f/g\"h{i}"), "a%26b%3Dc%23d%25e%2Bf%2Fg%22h%7Bi%7D");
    EXPECT_EQ(EncodeQueryValue("-._~"), "-._~");
    EXPECT_EQ(EncodeQueryValue(QString::fromUtf8("Bacău")), "Bac%C4%83u");
}

class SuggestionSend : public ::testing::Test {
protected:
    void SetUp() override { settings.writeLocal(http::kSuggestionUrlKey, server.url()); }
    test::TestFolders folders;
    // Built from folders, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    Settings settings{folders.workplace()};
    test::FakeOperator op;
    test::HttpTestServer server;
};

TEST_F(SuggestionSend, QueryAsTheEndpointReadsIt) {
    SuggestionFields f = good();
    f.produs = "Pret & cantitate = 5 #1 100%\n  a doua   linie ";
    server.body = "raspuns:\r\n  SUCCES \r\n";
    ASSERT_EQ(Send(folders.workplace(), settings, op, f), SendResult::Sent);
    const QByteArray target = server.target();
    ASSERT_TRUE(target.startsWith("/sugestii.php?"));
    const QByteArray query = target.mid(target.indexOf('?') + 1);
    EXPECT_TRUE(query.startsWith("nume=Focuvia+%3A+Ion+Popescu&comuna=BUHUSI+%2F+BACAU&telefon_fax=0722123456"
                                 "&mail=ion%40primaria.ro&produs="));
    // QUrlQuery leaves + as it is, so the encoded blanks are turned into %20 first. A real + would
    // already be %2B and is not touched.
    QUrlQuery q(QString::fromLatin1(QByteArray(query).replace('+', "%20")));
    // Five pairs show that the & and = inside the text did not split it.
    EXPECT_EQ(q.queryItems().size(), 5);
    // Runs of blanks shrink to one, the blank at the end goes, and the line break travels as CR
    // LF.
    EXPECT_EQ(q.queryItemValue("produs", QUrl::FullyDecoded), "Pret & cantitate = 5 #1 100%\r\na doua linie");
    EXPECT_EQ(op.progressTexts, QStringList{"Transmit mesajul..."});
    EXPECT_FALSE(QFile::exists(folders.path("rezultat.txt")));

    ReportResult(settings, op, SendResult::Sent, f);
    EXPECT_EQ(op.lastText(), "Mesajul a fost transmis!\rRaspunsul il veti primi in curand in emailul dvs. sau la "
                             "telefon.\rVa multumim!");
    EXPECT_TRUE(f.produs.isEmpty());
    const SuggestionFields again = InitialFields(settings, f.produs);
    EXPECT_EQ(again.nume, "Ion Popescu");
    EXPECT_EQ(again.comuna, "BUHUSI / BACAU");
    EXPECT_EQ(again.telefon, "0722123456");
    EXPECT_EQ(again.mail, "ion@primaria.ro");
}

TEST_F(SuggestionSend, NotSentKeepsTheText) {
    struct Case {
        const char* what;
        int status;
        QByteArray body;
        bool configured;
    };
    const std::vector<Case> cases = {
        {"no SUCCES in the answer", 200, "EROARE", true},
        {"endpoint fails", 500, "SUCCES", true},
        {"not configured", 200, "SUCCES", false},
    };
    // Server, settings and operator live through all the cases, so requests are counted as a
    // difference and the address is written again each time.
    for (const Case& c : cases) {
        server.status = c.status;
        server.body = c.body;
        settings.writeLocal(http::kSuggestionUrlKey, c.configured ? server.url() : QString());
        SuggestionFields f = good();
        const int before = server.requests;
        const SendResult r = Send(folders.workplace(), settings, op, f);
        EXPECT_EQ(r, SendResult::NotSent) << c.what;
        EXPECT_EQ(server.requests - before, c.configured ? 1 : 0) << c.what;
        ReportResult(settings, op, r, f);
        EXPECT_EQ((op.messages.empty() ? QString() : op.messages.back().title), "Transmitere Sugestie");
        EXPECT_TRUE(op.lastText().startsWith("Mesajul nu poate fi transmis!\r")) << c.what;
        EXPECT_EQ(f.produs, "Buna ziua\nva rog") << c.what;
        // The name is stored only after a successful sending, so it is still empty here.
        EXPECT_EQ(settings.readLocal("SugestieNume"), "") << c.what;
    }
}

TEST_F(SuggestionSend, InitialLocalityFromTheInstitution) {
    settings.write("SETARI", "PRIMARIA", "Buhusi");
    settings.write("SETARI", "JUDET", "Bacau");
    // With no locality remembered, the text is PRIMARIA twice and then JUDET, in capitals. A
    // remembered one replaces all of it.
    EXPECT_EQ(InitialFields(settings, "x").comuna, "BUHUSI / BUHUSI / BACAU");
    settings.writeLocal("sugestiecomuna", "ALTA");
    EXPECT_EQ(InitialFields(settings, "x").comuna, "ALTA");
}

}  // namespace
