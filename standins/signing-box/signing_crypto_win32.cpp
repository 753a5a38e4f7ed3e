// Ed25519 keys and signatures on Windows: the keys are kept in the same PEM forms as with
// OpenSSL (PKCS#8 private key, SubjectPublicKeyInfo public key), so a device folder moves
// between a Windows and a Linux till; random bytes come from CNG.
#include "signing_crypto.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <stdexcept>

#include "ed25519.h"

namespace qv::standins {
namespace {

using namespace std::string_view_literals;

// The fixed DER parts of an Ed25519 key (RFC 8410) before the 32 key bytes. Both hold NUL
// bytes: the "sv" literals keep their whole length, where a plain literal would stop at the
// first NUL and write key files that no other Ed25519 reader accepts.
constexpr std::string_view kPrivatePrefix =
    "\x30\x2e\x02\x01\x00\x30\x05\x06\x03\x2b\x65\x70\x04\x22\x04\x20"sv;
constexpr std::string_view kPublicPrefix = "\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00"sv;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Pem(const std::string& aLabel, std::string_view aDer) {
  const std::string text = Base64(aDer);
  std::string pem = "-----BEGIN " + aLabel + "-----\n";
  for (std::size_t at = 0; at < text.size(); at += 64) pem += text.substr(at, 64) + "\n";
  return pem + "-----END " + aLabel + "-----\n";
}

std::string FromBase64(std::string_view aText) {
  std::string bytes;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : aText) {
    const char* at = std::char_traits<char>::find(kAlphabet, 64, c);
    if (at == nullptr) continue;  // line ends, padding
    buffer = (buffer << 6) | static_cast<uint32_t>(at - kAlphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return bytes;
}

tEd25519Seed SeedOfPem(const std::string& aPrivatePem) {
  const std::string begin = "-----BEGIN PRIVATE KEY-----";
  const auto from = aPrivatePem.find(begin);
  const auto to = aPrivatePem.find("-----END PRIVATE KEY-----");
  if (from == std::string::npos || to == std::string::npos || to < from) {
    throw std::runtime_error("Cannot read the device key: no private key");
  }
  const std::string der = FromBase64(
      std::string_view(aPrivatePem).substr(from + begin.size(), to - from - begin.size()));
  // Key files written by earlier builds of this box hold only the prefix's first four bytes
  // (up to its first NUL); they are still read, so that a device keeps its key.
  const std::string_view earlierPrefix = kPrivatePrefix.substr(0, 4);
  std::size_t prefixLength = 0;
  if (der.size() == kPrivatePrefix.size() + 32 && der.starts_with(kPrivatePrefix)) {
    prefixLength = kPrivatePrefix.size();
  } else if (der.size() == earlierPrefix.size() + 32 && der.starts_with(earlierPrefix)) {
    prefixLength = earlierPrefix.size();
  } else {
    throw std::runtime_error("Cannot read the device key: not an Ed25519 key");
  }
  tEd25519Seed seed{};
  for (std::size_t i = 0; i < 32; ++i) seed[i] = static_cast<uint8_t>(der[prefixLength + i]);
  return seed;
}

}  // namespace

tKeyPair NewEd25519KeyPair() {
  tEd25519Seed seed{};
  if (BCryptGenRandom(nullptr, seed.data(), static_cast<ULONG>(seed.size()),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    throw std::runtime_error("Cannot make the device key: no random numbers");
  }
  const tEd25519PublicKey publicKey = Ed25519PublicKey(seed);
  std::string privateDer(kPrivatePrefix);
  privateDer.append(reinterpret_cast<const char*>(seed.data()), seed.size());
  std::string publicDer(kPublicPrefix);
  publicDer.append(reinterpret_cast<const char*>(publicKey.data()), publicKey.size());
  return {Pem("PRIVATE KEY", privateDer), Pem("PUBLIC KEY", publicDer)};
}

std::string SignEd25519(const std::string& aPrivatePem, std::string_view aMessage) {
  return Ed25519Sign(SeedOfPem(aPrivatePem), aMessage);
}

// The key bytes are read from the PEM text directly here, which costs next to nothing: there
// is nothing to keep.
struct tDeviceKey::tMade {};

tDeviceKey::tDeviceKey() = default;
tDeviceKey::~tDeviceKey() = default;

std::string tDeviceKey::Sign(const std::string& aPrivatePem, std::string_view aMessage) {
  return SignEd25519(aPrivatePem, aMessage);
}

std::string Base64(std::string_view aBytes) {
  std::string text;
  std::size_t at = 0;
  for (; at + 3 <= aBytes.size(); at += 3) {
    const uint32_t group = (static_cast<uint8_t>(aBytes[at]) << 16) |
                           (static_cast<uint8_t>(aBytes[at + 1]) << 8) |
                           static_cast<uint8_t>(aBytes[at + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) text += kAlphabet[(group >> shift) & 63];
  }
  const std::size_t rest = aBytes.size() - at;
  if (rest > 0) {
    uint32_t group = static_cast<uint8_t>(aBytes[at]) << 16;
    if (rest == 2) group |= static_cast<uint8_t>(aBytes[at + 1]) << 8;
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

}  // namespace qv::standins
