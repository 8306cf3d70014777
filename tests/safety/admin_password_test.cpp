// The administrator password: Argon2id storage, the authentication of "Administrare",
// the change and removal in the administration window, the remote account prompt's rule.
#include <gtest/gtest.h>

#include "core/Settings.h"
#include "safety/admin/Password.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"

using namespace focuvia;
using namespace focuvia::admin;
using focuvia::test::FakeOperator;
using focuvia::test::TestFolders;

namespace {

// Takes the administrator password from hashing to the stored setting. The hash functions are
// tried alone first; a fixture then drives authenticate and changeAdminPassword over one Settings
// object, where the hash sits under INIT/WIN. The fixture's unlocked flag and prompt counter carry
// over from one press to the next, so the order of presses inside a test matters. The last test
// covers the cleaning of a new account's password, which stores nothing here.
TEST(PasswordHash, VerifiesOnlyTheExactPassword) {
    const QString hash = hashAdminPassword("Parola#1");
    ASSERT_TRUE(hash.startsWith("$argon2id$"));
    EXPECT_TRUE(verifyAdminPassword("Parola#1", hash));
    EXPECT_FALSE(verifyAdminPassword("parola#1", hash));  // letter case counts
    EXPECT_FALSE(verifyAdminPassword("Parola#", hash));
    // Two hashes of one password differ, so a stored hash can only be checked through
    // verifyAdminPassword, never by hashing again and comparing strings.
    EXPECT_NE(hashAdminPassword("Parola#1"), hash);  // salted
    EXPECT_FALSE(hash.contains("Parola"));
}

TEST(PasswordHash, ForeignValuesNeverVerify) {
    // "Parola#1" stored as plain text equals the typed password and must still fail: there is no
    // fallback to comparing texts. The last value has the right prefix but nothing usable after
    // it.
    for (const QString& stored :
         {QString(), QString(" q#Pa~rola"), QString("Parola#1"),
          QString("$argon2i$v=19$m=4096,t=3,p=1$abc$def"), QString("$argon2id$garbage")})
        EXPECT_FALSE(verifyAdminPassword("Parola#1", stored)) << stored.toStdString();
}

class AuthTest : public ::testing::Test {
protected:
    TestFolders folders;
    // Built from folders, so it must stay declared after it.
    Settings settings{folders.workplace()};
    FakeOperator op;
    bool unlocked = false;
    int prompts = 0;
    // One press of the button. The callback stands in for the password window: it counts each call
    // and returns the given text, where nullopt means the window was cancelled.
    AuthOutcome press(std::optional<QString> typed) {
        return authenticate(unlocked, settings, op, [&] {
            ++prompts;
            return typed;
        });
    }
};

TEST_F(AuthTest, NoPasswordWarnsUnlocksThenOpens) {
    EXPECT_EQ(press("x"), AuthOutcome::Unlocked);
    EXPECT_TRUE(unlocked);
    // With nothing stored the callback is not called, so the "x" passed above plays no part.
    EXPECT_EQ(prompts, 0);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, "Administrare");
    EXPECT_EQ(op.messages[0].text, "\rATENTIE!\rNu aveti nicio parola!");
    EXPECT_EQ(op.messages[0].kind, KindWarning);
    EXPECT_EQ(press("x"), AuthOutcome::ShowAdministration);
    EXPECT_EQ(op.messages.size(), 1u);
}

TEST_F(AuthTest, WithAPassword) {
    settings.write("INIT", "WIN", hashAdminPassword("Secret"));
    struct Case {
        std::optional<QString> typed;
        AuthOutcome outcome;
        QString title, text;
    };
    // The right password must stay last: unlocked is not reset between rows, so any row after it
    // would start from an open state.
    const Case cases[] = {
        {std::nullopt, AuthOutcome::StayLocked, "", ""},
        {QString(""), AuthOutcome::StayLocked, "Bine ati venit!", "Nu aveti dreptul sa modificati datele!"},
        {QString("secret"), AuthOutcome::StayLocked, "Greseala!", "PAROLA INCORECTA !"},
        {QString("Secret"), AuthOutcome::Unlocked, "", ""},
    };
    for (const Case& c : cases) {
        op.messages.clear();
        EXPECT_EQ(press(c.typed), c.outcome);
        EXPECT_EQ(unlocked, c.outcome == AuthOutcome::Unlocked);
        if (c.title.isEmpty()) {
            EXPECT_TRUE(op.messages.empty());
        } else {
            ASSERT_EQ(op.messages.size(), 1u);
            EXPECT_EQ(op.messages[0].title, c.title);
            EXPECT_EQ(op.messages[0].text, c.text);
        }
    }
    // The cancelled window counts too, one prompt for each row.
    EXPECT_EQ(prompts, 4);
}

TEST_F(AuthTest, AnOldScrambleDoesNotOpen) {
    // A stored value that is no Argon2id hash still counts as a password. It must lead to the
    // wrong-password message, not to the unlocking meant for an empty setting.
    settings.write("INIT", "WIN", " k3!Secr@et");
    EXPECT_EQ(press("Secret"), AuthOutcome::StayLocked);
    EXPECT_EQ(op.lastText(), "PAROLA INCORECTA !");
}

TEST_F(AuthTest, ChangeAndRemove) {
    int beeps = 0;
    auto beep = [&] { ++beeps; };
    // Two texts that differ in one character.
    EXPECT_FALSE(changeAdminPassword(settings, op, "Secret1", "Secret2", beep));
    EXPECT_EQ(op.lastText(), "Nu ati scris parola noua la fel in cele doua casute !");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(settings.read("INIT", "WIN"), "");

    EXPECT_TRUE(changeAdminPassword(settings, op, "Secret1", "Secret1", beep));
    EXPECT_EQ(op.messages.back().title, "Confirmare");
    EXPECT_EQ(op.lastText(), "\rParola a fost schimbata cu succes!");
    EXPECT_TRUE(verifyAdminPassword("Secret1", settings.read("INIT", "WIN")));

    // Both empty, answered Nu: kept; answered Da: removed, and the next start unlocks
    // after the warning.
    op.answers = {ResultNu};
    EXPECT_FALSE(changeAdminPassword(settings, op, "", "", beep));
    EXPECT_EQ(op.lastText(), "ATENTIE !\rDoriti sa dezactivati parola de administrator?");
    EXPECT_EQ(op.messages.back().kind, KindWarning);
    EXPECT_TRUE(verifyAdminPassword("Secret1", settings.read("INIT", "WIN")));
    op.answers = {ResultDa};
    changeAdminPassword(settings, op, "", "", beep);
    EXPECT_EQ(settings.read("INIT", "WIN"), "");
    // The flag is still false here, because changing or removing the password does not touch it.
    // With the setting empty, nullopt is never asked for.
    EXPECT_EQ(press(std::nullopt), AuthOutcome::Unlocked);
    EXPECT_EQ(op.lastText(), "\rATENTIE!\rNu aveti nicio parola!");
}

TEST(AccountPassword, CleanedAndRequired) {
    FakeOperator op;
    QObject field;
    field.setObjectName("PassN");
    // Three spaces are cleaned to an empty text, so the emptiness check has to come after the
    // cleaning.
    EXPECT_FALSE(acceptNewAccountPassword(op, "   ", &field).has_value());
    EXPECT_EQ(op.lastHint(), "Nu ati scris nicio parola!");
    EXPECT_EQ(op.hints.back().field, "PassN");
    // The quote gives way to a space, the double space shrinks to one and the ends are trimmed.
    EXPECT_EQ(acceptNewAccountPassword(op, "  ab\"c  d ", &field).value(), "ab c d");
}

}  // namespace
