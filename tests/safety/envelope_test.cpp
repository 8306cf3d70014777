// The office key's recovery code and the envelope of encrypted backups: what they refuse
// and that nothing of the archive can be read from a sealed one.
#include "periods/import/Vx3Archive.h"
#include "safety/backup/Backup.h"
#include "safety/envelope/Envelope.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"
#include "inflate_everything.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <QFile>
#include <QRandomGenerator>

using namespace focuvia;
using namespace focuvia::envelope;
using test::readFile;
using test::inflateEverything;
using test::writeFile;

namespace {

// The text searched for in plain and sealed bytes. It is 13 digits long, so a chance match in
// encrypted data is very unlikely.
const QString kCnp = QStringLiteral("1850101223344");

// A repeatable key for each seed, with byte i being seed * 37 + i * 11 cut to 8 bits: seed 3 gives
// 111, 122, 133 and so on, and byte 14 wraps from 265 to 9. The small seeds used here differ
// already in the first byte.
OfficeKey fixedKey(unsigned char seed) {
    OfficeKey k{};
    for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<unsigned char>(seed * 37 + i * 11);
    return k;
}

// A data folder holding one applicant's CNP, saved as an archive.
QString fixtureArchive(test::TestFolders& f) {
    const Workplace& w = f.workplace();
    Database db;
    db.createTable(w.table("Cereri"), cereriColumns());
    db.exec("INSERT INTO " + Database::table(w.table("Cereri")) + " (NRCRT, CNP, SUBSEMN) VALUES (1, ?, ?)",
            {kCnp, QStringLiteral("POPESCU ION")});
    // EXPECT and not ASSERT, because a failed ASSERT returns without a value and so does not
    // compile in a function that returns a QString.
    EXPECT_TRUE(writeFile(f.path("Data/Luni.lst"), "11.2023\r\n"));
    test::FakeOperator op;
    const QString archive = f.path("plain.VX3");
    EXPECT_TRUE(backup::SaveDataTo(w, op, archive));
    return archive;
}

}  // namespace

TEST(RecoveryCode, ReadsBackAndRefusesTypos) {
    const OfficeKey key = fixedKey(3);
    const QString code = RecoveryCode(key);
    ASSERT_EQ(code.size(), 52 + 1 + 13);  // 13 groups of four, a hyphen after each, the check character
    const QString bare = QString(code).remove('-');
    // Without its 13 hyphens the code has 53 characters: kRecoveryChars for the key and one check
    // character.
    EXPECT_EQ(bare.size(), kRecoveryChars + 1);

    const auto back = KeyFromRecoveryCode(code);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, key);
    // Small letters, blanks instead of hyphens, and the digits the alphabet lacks read as letters.
    QString loose = code.toLower();
    loose.replace('-', ' ');
    loose.replace('o', '0');
    loose.replace('i', '1');
    EXPECT_EQ(KeyFromRecoveryCode(loose), key);

    // Any one character changed is caught by the check character.
    for (int i = 0; i < bare.size(); ++i) {
        QString wrong = bare;
        // A Q becomes R, since writing Q over Q would leave a valid code. The loop also reaches
        // the last position, the check character itself.
        wrong[i] = bare[i] == 'Q' ? 'R' : 'Q';
        EXPECT_FALSE(KeyFromRecoveryCode(wrong)) << "position " << i;
    }
    // So is a swap of two neighbours (the first pair that differs).
    for (int i = 0; i + 1 < kRecoveryChars; ++i) {
        // Swapping two equal characters changes nothing and the code would rightly be accepted, so
        // such pairs are passed over.
        if (bare[i] == bare[i + 1]) continue;
        QString swapped = bare;
        std::swap(swapped[i], swapped[i + 1]);
        EXPECT_FALSE(KeyFromRecoveryCode(swapped));
        break;
    }
    // One character too few, one too many, and one outside the alphabet at the right length.
    EXPECT_FALSE(KeyFromRecoveryCode(bare.left(52)));
    EXPECT_FALSE(KeyFromRecoveryCode(bare + "A"));
    EXPECT_FALSE(KeyFromRecoveryCode(QString(bare).replace(5, 1, "!")));
    // Two keys, two codes.
    EXPECT_NE(RecoveryCode(fixedKey(4)), code);
    EXPECT_NE(KeyId(fixedKey(4)), KeyId(key));
}

// Follows the settings through their order: no key, a key not yet confirmed, a wrong code, the
// right code. Encryption can be switched on only after the last of these.
TEST(OfficeKeySettings, EncryptionOnlyForAConfirmedKey) {
    test::TestFolders f;
    const Settings s(f.workplace());
    EXPECT_FALSE(SetEncryption(s, true));
    EXPECT_FALSE(EncryptionOn(s));
    const auto key = CreateOfficeKey(s);
    ASSERT_TRUE(key);
    EXPECT_FALSE(CreateOfficeKey(s)) << "an existing key is never replaced";
    EXPECT_EQ(LoadOfficeKey(s), key);
    EXPECT_FALSE(KeyConfirmed(s));
    EXPECT_FALSE(SetEncryption(s, true));
    EXPECT_FALSE(ConfirmRecoveryCode(s, RecoveryCode(fixedKey(9))));
    EXPECT_FALSE(KeyConfirmed(s));
    EXPECT_TRUE(ConfirmRecoveryCode(s, RecoveryCode(*key)));
    EXPECT_TRUE(SetEncryption(s, true));
    EXPECT_TRUE(EncryptionOn(s));
    // A key changed behind the program's back is no longer the confirmed one.
    ASSERT_TRUE(s.write("CRIPTARE", "CHEIE", QString::fromLatin1(QByteArray(32, '\x11').toHex())));
    EXPECT_TRUE(EncryptionRequested(s));
    EXPECT_FALSE(EncryptionOn(s));
    ASSERT_TRUE(s.write("CRIPTARE", "CHEIE", "nu este o cheie"));
    EXPECT_FALSE(LoadOfficeKey(s));
    EXPECT_FALSE(EncryptionOn(s));
}

TEST(Envelope, SealedArchiveHidesItsContentAndOpensWhole) {
    test::TestFolders f;
    const QString plain = fixtureArchive(f);
    // The CNP must first be found in the plain archive, directly or after inflating. Without this,
    // its absence from the sealed one would prove nothing.
    ASSERT_TRUE(readFile(plain).contains(kCnp.toLatin1()) || inflateEverything(readFile(plain)).contains(kCnp.toLatin1()));
    const OfficeKey key = fixedKey(1);
    const QString sealed = f.path("sealed.env");
    QString error;
    ASSERT_TRUE(Seal(plain, key, sealed, &error)) << error.toStdString();
    const QByteArray bytes = readFile(sealed);

    // Read as an archive, its file count is negative: every archive reader refuses it.
    qint32 count = 0;
    memcpy(&count, bytes.constData(), 4);
    EXPECT_LT(count, 0);
    EXPECT_FALSE(vx3::verify(sealed, {}).ok);
    EXPECT_FALSE(bytes.contains(kCnp.toLatin1()));
    EXPECT_FALSE(inflateEverything(bytes).contains(kCnp.toLatin1()));
    EXPECT_TRUE(IsEnvelope(sealed));
    EXPECT_FALSE(IsEnvelope(plain));
    // The key id is read without the key, so a caller can tell which key an envelope needs before
    // trying to open it.
    EXPECT_EQ(EnvelopeKeyId(sealed), KeyId(key));
    EXPECT_TRUE(CheckFraming(sealed));

    const QString opened = f.path("opened.VX3");
    ASSERT_EQ(Open(sealed, key, opened, &error), OpenResult::Opened) << error.toStdString();
    EXPECT_EQ(readFile(opened), readFile(plain));
#ifndef _WIN32  // (on Windows the folder's ACLs decide)
    // The opened archive is plain data again, so neither the group nor others may read it.
    EXPECT_EQ(QFile::permissions(opened) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
#endif
    EXPECT_EQ(Open(sealed, fixedKey(2), f.path("other.VX3")), OpenResult::OtherKey);
    EXPECT_FALSE(QFile::exists(f.path("other.VX3")));
    EXPECT_EQ(Open(plain, key, f.path("plain-open.VX3")), OpenResult::NotEnvelope);
}

TEST(Envelope, EveryDamageIsRefusedAndLeavesNoOutput) {
    test::TestFolders f;
    // Large enough for three chunks, so that the middle and the end can each be hit.
    QByteArray big(int(kChunkBytes * 2 + 12345), '\0');
    for (auto& c : big) c = char(QRandomGenerator::global()->generate());
    ASSERT_TRUE(writeFile(f.path("big.bin"), big));
    const OfficeKey key = fixedKey(5);
    ASSERT_TRUE(Seal(f.path("big.bin"), key, f.path("big.env")));
    const QByteArray good = readFile(f.path("big.env"));
    // The undamaged envelope must open first, so that the refusals below can be put down to the
    // damage.
    ASSERT_EQ(Open(f.path("big.env"), key, f.path("out.bin")), OpenResult::Opened);
    EXPECT_EQ(readFile(f.path("out.bin")), big);

    const qsizetype firstWord = kHeaderBytes;
    // A chunk is a 4-byte length word, the ciphertext and 17 bytes that sealing adds. Going back
    // 17 + 12345 and then 4 from the end lands on the last chunk's word.
    const qsizetype lastWord = good.size() - (17 + 12345) - 4;
    struct Case {
        const char* what;
        QByteArray bytes;
        // What CheckFraming must answer. It gets no key, so it can see a wrong version, length or
        // last mark, but not a changed ciphertext; that only Open can find.
        bool framingHolds;
    };
    auto flipped = [&](qsizetype at) {
        QByteArray b = good;
        b[at] = char(b[at] ^ 0x01);
        return b;
    };
    QByteArray noLastMark = good;
    // Byte 3 of the word carries the last mark in its top bit: & 0x7F clears it here, and | 0x80
    // sets it in the two cases below.
    noLastMark[lastWord + 3] = char(quint8(noLastMark[lastWord + 3]) & 0x7F);
    QByteArray earlyLastMark = good;
    earlyLastMark[firstWord + 3] = char(quint8(earlyLastMark[firstWord + 3]) | 0x80);
    // The cut falls exactly between two chunks, and the second is then marked last. Lengths and
    // marks agree again, so the framing holds and only decryption can show that the end is gone.
    QByteArray withoutLast = good.left(lastWord);
    const qsizetype secondWord = firstWord + 4 + kChunkBytes + 17;
    withoutLast[secondWord + 3] = char(quint8(withoutLast[secondWord + 3]) | 0x80);
    const std::vector<Case> cases{
        {"version", flipped(8), false},
        {"stream header", flipped(20), true},
        {"first ciphertext byte", flipped(firstWord + 4), true},
        {"middle chunk", flipped(firstWord + 4 + kChunkBytes + 17 + 4 + 1000), true},
        {"last byte", flipped(good.size() - 1), true},
        {"a byte appended", good + QByteArray(1, 'x'), false},
        {"the last byte cut", good.left(good.size() - 1), false},
        {"the last chunk cut off", good.left(lastWord), false},
        {"the last chunk dropped, the one before marked last", withoutLast, true},
        {"last mark removed", noLastMark, false},
        {"first chunk marked last", earlyLastMark, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(f.path("bad.env"), c.bytes));
        EXPECT_EQ(CheckFraming(f.path("bad.env")), c.framingHolds);
        // An output left from an earlier round would be mistaken for one written by this round.
        QFile::remove(f.path("out2.bin"));
        EXPECT_EQ(Open(f.path("bad.env"), key, f.path("out2.bin")), OpenResult::Damaged);
        EXPECT_FALSE(QFile::exists(f.path("out2.bin")));
    }
    // A changed key id is another key's envelope.
    ASSERT_TRUE(writeFile(f.path("bad.env"), flipped(10)));
    EXPECT_EQ(Open(f.path("bad.env"), key, f.path("out2.bin")), OpenResult::OtherKey);
}

TEST(Envelope, EmptyArchiveIsOneFinalChunk) {
    test::TestFolders f;
    ASSERT_TRUE(writeFile(f.path("empty"), QByteArray()));
    const OfficeKey key = fixedKey(6);
    ASSERT_TRUE(Seal(f.path("empty"), key, f.path("empty.env")));
    // Even with no content there is one chunk: the header, a 4-byte word and the 17 added bytes.
    // An envelope cut down to its header can thus be told from an empty archive.
    EXPECT_EQ(readFile(f.path("empty.env")).size(), kHeaderBytes + 4 + 17);
    ASSERT_EQ(Open(f.path("empty.env"), key, f.path("back")), OpenResult::Opened);
    EXPECT_TRUE(readFile(f.path("back")).isEmpty());
}
