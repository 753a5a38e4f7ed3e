// The signing-device stand-in's own Ed25519 on Windows against the known answers of RFC 8032
// (section 7.1) and of OpenSSL, so that a receipt signed on a Windows till verifies with any
// Ed25519 implementation.
#include <gtest/gtest.h>

#include <string>

#include "ed25519.h"
#include "signing_crypto.h"

namespace qv::standins {
namespace {

std::string FromHex(const std::string& aHex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < aHex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(aHex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

std::string ToHex(const std::string& aBytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : aBytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

std::string FromBase64ForTest(const std::string& aText) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : aText) {
    const auto at = kAlphabet.find(c);
    if (at == std::string::npos) continue;
    buffer = (buffer << 6) | static_cast<uint32_t>(at);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return bytes;
}

tEd25519Seed Seed(const std::string& aHex) {
  const std::string bytes = FromHex(aHex);
  tEd25519Seed seed{};
  for (size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<uint8_t>(bytes[i]);
  return seed;
}

std::string PublicKeyHex(const tEd25519Seed& aSeed) {
  const tEd25519PublicKey key = Ed25519PublicKey(aSeed);
  return ToHex(std::string(key.begin(), key.end()));
}

struct tKnownAnswer {
  const char* seed;
  const char* publicKey;
  std::string message;
  const char* signature;
};

TEST(Ed25519OnWindows, SignsAsRfc8032AndOpenSslDo) {
  const tKnownAnswer answers[] = {
      {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
       "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
      {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", FromHex("72"),
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
       "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
      {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
       "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", FromHex("af82"),
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
       "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
  };
  for (const tKnownAnswer& answer : answers) {
    const tEd25519Seed seed = Seed(answer.seed);
    EXPECT_EQ(PublicKeyHex(seed), answer.publicKey) << answer.seed;
    EXPECT_EQ(ToHex(Ed25519Sign(seed, answer.message)), answer.signature) << answer.seed;
  }
}

TEST(Ed25519OnWindows, LongMessagesSpanSeveralDigestBlocks) {
  // 300 bytes "ABC...ZABC...", signed by OpenSSL with the third key above.
  std::string message;
  for (int i = 0; i < 300; ++i) message += static_cast<char>('A' + i % 26);
  EXPECT_EQ(ToHex(Ed25519Sign(
                Seed("c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7"), message)),
            "03e45e4b1e9669116476964cf53d1ec65c22833318ada74f2b7205c686c7f01a"
            "dce9a935ba2be4aa2d9866ae1475a2d4a0a81006b6ffa2e40995d10aca130803");
  EXPECT_EQ(ToHex(Sha512("abc")),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
            "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
}

// A device folder moves between Windows and Linux tills: the key files are the PEM forms that
// OpenSSL reads and writes (PKCS#8 and SubjectPublicKeyInfo, RFC 8410).
TEST(Ed25519OnWindows, KeyFilesAreTheFormsOpenSslReadsAndWrites) {
  // RFC 8032's first key as `openssl pkey` writes it.
  const std::string openSslKey =
      "-----BEGIN PRIVATE KEY-----\n"
      "MC4CAQAwBQYDK2VwBCIEIJ1hsZ3v/VpguoRK9JLsLMREScVpezJpGXA7rAMcrn9g\n"
      "-----END PRIVATE KEY-----\n";
  EXPECT_EQ(ToHex(SignEd25519(openSslKey, "")),
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
            "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");

  // The same key as earlier builds of the box wrote it, with only four bytes of the prefix.
  const std::string earlierKey =
      "-----BEGIN PRIVATE KEY-----\n" +
      Base64(FromHex("302e0201"
                     "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60")) +
      "\n-----END PRIVATE KEY-----\n";
  EXPECT_EQ(SignEd25519(earlierKey, "abc"), SignEd25519(openSslKey, "abc"));

  const tKeyPair made = NewEd25519KeyPair();
  // 48 bytes of PKCS#8 and 44 of SubjectPublicKeyInfo: 64 and 60 Base64 characters, each
  // starting with the fixed DER part of an Ed25519 key.
  const std::string privateBody = made.privatePem.substr(28, 64);
  EXPECT_EQ(made.privatePem,
            "-----BEGIN PRIVATE KEY-----\n" + privateBody + "\n-----END PRIVATE KEY-----\n");
  EXPECT_EQ(privateBody.substr(0, 21), "MC4CAQAwBQYDK2VwBCIEI");
  const std::string publicBody = made.publicPem.substr(27, 60);
  EXPECT_EQ(made.publicPem,
            "-----BEGIN PUBLIC KEY-----\n" + publicBody + "\n-----END PUBLIC KEY-----\n");
  EXPECT_EQ(publicBody.substr(0, 16), "MCowBQYDK2VwAyEA");
  // The public key file holds the key of the private one.
  const std::string seed = FromBase64ForTest(privateBody).substr(16);
  ASSERT_EQ(seed.size(), 32u);
  EXPECT_EQ(Base64(FromHex("302a300506032b6570032100") + FromHex(PublicKeyHex(Seed(ToHex(seed))))),
            publicBody);
}

}  // namespace
}  // namespace qv::standins
