#include "settings/text_cipher.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace hh;

namespace {
const QString kKey = QStringLiteral("KPTmvaR6071HBQXNCC9Y807191gtrmhzzpqc561");
const QString kFallback = QStringLiteral("Quill Drape");
}

TEST(TextCipher, RoundTripsTextsOfTheCodePage)
{
    const QString texts[] = {QString(), "a", "hello", "hh12345678", "pldox", "mm_31415926_2653589_7932384",
                             QStringLiteral("禾禾比价软件"), QStringLiteral("中文 and 混合 text ~!@#")};
    for (const QString& t : texts) {
        for (int i = 0; i < 20; ++i) {
            const QString c = encrypt_str(t, kKey, kFallback);
            EXPECT_EQ(decrypt_str(c, kKey, kFallback), t) << t.toStdString() << " " << c.toStdString();
        }
    }
}

TEST(TextCipher, OutputIsTwoUpperCaseDigitsPerByteAfterTheStartPair)
{
    EXPECT_EQ(encrypt_str(QString(), kKey, kFallback).size(), 2);
    EXPECT_EQ(decrypt_str(encrypt_str(QString(), kKey, kFallback), kKey, kFallback), QString());
    const QString c = encrypt_str("abcde", kKey, kFallback);
    EXPECT_EQ(c.size(), 12);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{12}$").match(c).hasMatch()) << c.toStdString();
    // Chinese characters are two GBK bytes each.
    EXPECT_EQ(encrypt_str(QStringLiteral("中文"), kKey, kFallback).size(), 10);
}

TEST(TextCipher, KnownVectorsAndLowerCaseInput)
{
    // The default version token of the settings is the version text "10" and a blank.
    EXPECT_EQ(encrypt_bytes("10 ", kKey.toLatin1(), 0x5A), QByteArray("5AC0A094"));
    EXPECT_EQ(decrypt_str("5AC0A094", kKey, kFallback), QString("10 "));
    EXPECT_EQ(decrypt_str("5ac0a094", kKey, kFallback), QString("10 "));
}

TEST(TextCipher, KeyIsUsedCyclically)
{
    // With a three-byte key, plain bytes 1, 4 and 7 meet key byte 1: enciphering with a
    // key differing only in byte 2 changes pairs 2 and 5 and no other.
    const QByteArray plain("ABCDEFG");
    const QByteArray a = encrypt_bytes(plain, "xyz", 7);
    const QByteArray b = encrypt_bytes(plain, "xqz", 7);
    for (int pair = 0; pair <= plain.size(); ++pair) {
        const bool same = a.mid(2 * pair, 2) == b.mid(2 * pair, 2);
        // Later pairs chain on earlier cipher bytes, so compare only up to the first change.
        if (pair < 2) {
            EXPECT_TRUE(same) << pair;
        }
        if (pair == 2) {
            EXPECT_FALSE(same);
        }
    }
    // Directly: byte 4 is combined with key byte 1, so a key "xyz" and a key "xyz" repeated agree.
    EXPECT_EQ(encrypt_bytes(plain, "xyz", 7), encrypt_bytes(plain, "xyzxyzxyz", 7));
}

TEST(TextCipher, EmptyKeyMeansTheFallbackKey)
{
    const QString t = QStringLiteral("回退 key");
    EXPECT_EQ(decrypt_str(encrypt_str(t, QString(), kFallback), kFallback, kFallback), t);
    EXPECT_EQ(decrypt_str(encrypt_str(t, kFallback, kFallback), QString(), kFallback), t);
}

TEST(TextCipher, SumOf255ComesBack)
{
    // prev + p == 255 gives 0 before the XOR; deciphering must still give p back.
    const QByteArray c = encrypt_bytes(QByteArray(1, char(0x55)), "k", 0xAA);
    EXPECT_EQ(decrypt_bytes(QString::fromLatin1(c), "k"), QByteArray(1, char(0x55)));
}

TEST(TextCipher, NonHexadecimalPairsFail)
{
    const QString bad[] = {QString(), "G1", "5", "5AC0G094", "5AC0A0 4", "zz"};
    for (const QString& c : bad)
        EXPECT_THROW(decrypt_str(c, kKey, kFallback), CipherError) << c.toStdString();
}
