// Ed25519 through OpenSSL's EVP interface.
#include "signing_crypto.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::standins {
namespace {

using namespace std::string_view_literals;

struct tKeyFree {
  void operator()(EVP_PKEY* aKey) const { EVP_PKEY_free(aKey); }
};
struct tContextFree {
  void operator()(EVP_PKEY_CTX* aContext) const { EVP_PKEY_CTX_free(aContext); }
};
struct tDigestFree {
  void operator()(EVP_MD_CTX* aContext) const { EVP_MD_CTX_free(aContext); }
};
struct tBioFree {
  void operator()(BIO* aBio) const { BIO_free(aBio); }
};
using tKey = std::unique_ptr<EVP_PKEY, tKeyFree>;
using tBio = std::unique_ptr<BIO, tBioFree>;

[[noreturn]] void Fail(const std::string& aWhat) {
  const unsigned long code = ERR_get_error();
  char reason[256] = "unknown reason";
  if (code != 0) ERR_error_string_n(code, reason, sizeof reason);
  ERR_clear_error();
  throw std::runtime_error(aWhat + ": " + reason);
}

// The fixed DER part of an unencrypted PKCS#8 Ed25519 private key (RFC 8410) before its 32
// key bytes: the form that PEM_write_bio_PrivateKey gives the device keys (a literal with a
// NUL in it, so its length must not be measured by strlen).
constexpr std::string_view kPrivateKeyPrefix =
    "\x30\x2e\x02\x01\x00\x30\x05\x06\x03\x2b\x65\x70\x04\x22\x04\x20"sv;
constexpr std::size_t kSeedLength = 32;
constexpr std::string_view kPemBegin = "-----BEGIN PRIVATE KEY-----";
constexpr std::string_view kPemEnd = "-----END PRIVATE KEY-----";

// The 32 key bytes of a PEM key in the form the box writes, or nothing for any other text.
std::optional<std::string> PlainEd25519Seed(std::string_view aPem) {
  const std::size_t begin = aPem.find(kPemBegin);
  const std::size_t end = aPem.find(kPemEnd);
  if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) {
    return std::nullopt;
  }
  std::string text;
  for (const char c : aPem.substr(begin + kPemBegin.size(), end - begin - kPemBegin.size())) {
    if (c != '\n' && c != '\r') text += c;
  }
  constexpr std::size_t kDerLength = kPrivateKeyPrefix.size() + kSeedLength;
  if (text.size() != 4 * ((kDerLength + 2) / 3)) return std::nullopt;
  std::string der(3 * text.size() / 4, '\0');
  if (EVP_DecodeBlock(reinterpret_cast<unsigned char*>(der.data()),
                      reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size())) < 0) {
    return std::nullopt;
  }
  der.resize(kDerLength);
  if (der.compare(0, kPrivateKeyPrefix.size(), kPrivateKeyPrefix) != 0) return std::nullopt;
  return der.substr(kPrivateKeyPrefix.size());
}

// The device key. A key in the box's own form is made from its bytes directly: OpenSSL's
// general PEM reader looks through every key decoder it has, which costs far more than the
// signature itself. Any other text goes through the general reader.
tKey ReadPrivateKey(const std::string& aPem) {
  if (const std::optional<std::string> seed = PlainEd25519Seed(aPem)) {
    if (EVP_PKEY* key = EVP_PKEY_new_raw_private_key(
            EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(seed->data()),
            seed->size())) {
      return tKey(key);
    }
    ERR_clear_error();
  }
  tBio bio(BIO_new_mem_buf(aPem.data(), static_cast<int>(aPem.size())));
  return tKey(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

std::string BioText(BIO* aBio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(aBio, &data);
  return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

std::string SignWith(EVP_PKEY* aKey, std::string_view aMessage) {
  std::unique_ptr<EVP_MD_CTX, tDigestFree> context(EVP_MD_CTX_new());
  std::size_t length = 0;
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, aKey) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length,
                     reinterpret_cast<const unsigned char*>(aMessage.data()),
                     aMessage.size()) != 1) {
    Fail("Cannot sign");
  }
  std::string signature(length, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(aMessage.data()),
                     aMessage.size()) != 1) {
    Fail("Cannot sign");
  }
  signature.resize(length);
  return signature;
}

tKey ReadDeviceKey(const std::string& aPrivatePem) {
  tKey key = ReadPrivateKey(aPrivatePem);
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) Fail("Cannot read the device key");
  return key;
}

}  // namespace

tKeyPair NewEd25519KeyPair() {
  std::unique_ptr<EVP_PKEY_CTX, tContextFree> context(
      EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  EVP_PKEY* raw = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) <= 0 ||
      EVP_PKEY_keygen(context.get(), &raw) <= 0) {
    Fail("Cannot make the device key");
  }
  tKey key(raw);
  tBio privateBio(BIO_new(BIO_s_mem()));
  tBio publicBio(BIO_new(BIO_s_mem()));
  if (!privateBio || !publicBio ||
      PEM_write_bio_PrivateKey(privateBio.get(), key.get(), nullptr, nullptr, 0, nullptr,
                               nullptr) != 1 ||
      PEM_write_bio_PUBKEY(publicBio.get(), key.get()) != 1) {
    Fail("Cannot write the device key");
  }
  return {BioText(privateBio.get()), BioText(publicBio.get())};
}

std::string SignEd25519(const std::string& aPrivatePem, std::string_view aMessage) {
  const tKey key = ReadDeviceKey(aPrivatePem);
  return SignWith(key.get(), aMessage);
}

struct tDeviceKey::tMade {
  std::mutex mutex;
  std::string pem;
  tKey key;
};

tDeviceKey::tDeviceKey() : fMade(std::make_unique<tMade>()) {}
tDeviceKey::~tDeviceKey() = default;

std::string tDeviceKey::Sign(const std::string& aPrivatePem, std::string_view aMessage) {
  std::lock_guard<std::mutex> lock(fMade->mutex);
  if (!fMade->key || fMade->pem != aPrivatePem) {
    fMade->key.reset();
    fMade->key = ReadDeviceKey(aPrivatePem);
    fMade->pem = aPrivatePem;
  }
  return SignWith(fMade->key.get(), aMessage);
}

std::string Base64(std::string_view aBytes) {
  std::vector<unsigned char> text(4 * ((aBytes.size() + 2) / 3) + 1);
  const int length =
      EVP_EncodeBlock(text.data(), reinterpret_cast<const unsigned char*>(aBytes.data()),
                      static_cast<int>(aBytes.size()));
  return std::string(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(length));
}

}  // namespace qv::standins
