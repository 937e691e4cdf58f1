/*
 * Checks what launchers would refuse in a signed release document, and loads the RSA public keys
 * that signatures are verified with. ReleaseDocumentProblems gathers every problem it finds
 * instead of stopping at the first one, unless the document cannot be parsed at all.
 * ReadPublicKeys keeps each file's PEM text once OpenSSL accepts it as an RSA public key, and
 * SignedByAnyOf tries those texts in turn.
 */
#include "tools/publish/release_checks.h"

#include <openssl/bio.h>
#include <openssl/pem.h>

#include <cstdio>

#include "support/digest/sha256_stream.h"
#include "support/release/release_info.h"
#include "support/release/utc_time.h"
#include "support/signature/signature.h"
#include "tools/publish/file_io.h"
#include "tools/publish/signer.h"

namespace vexmor::publish {

std::vector<std::string> ReleaseDocumentProblems(std::string_view text, std::optional<std::string_view> list,
                                                 std::chrono::system_clock::time_point now) {
  std::vector<std::string> problems;
  ReleaseInfo release;
  if (!ParseReleaseInfo(text, release)) return {"latest.txt is not a well-formed release document"};
  if (release.gameVersion <= 0) problems.push_back("latest.txt has no game_version above 0");
  // The list is compared only when it was read and the document names a digest; an empty
  // checksums_sha256 skips this check.
  if (list && !release.checksumsSha256.empty() && release.checksumsSha256 != Sha256Hex(*list)) {
    problems.push_back("checksums.txt does not have the SHA-256 that latest.txt lists as checksums_sha256");
  }
  // A malformed expires value is reported in place of the expiry check, so HasExpired is only
  // asked about an empty or well-formed value.
  if (!release.expires.empty() && !ParseUtcTime(release.expires)) {
    problems.push_back("latest.txt has an expires value that is not a UTC time of the form YYYY-MM-DDTHH:MM:SSZ");
  } else if (HasExpired(release, now)) {
    problems.push_back("latest.txt expired at " + release.expires + "; launchers treat this address as failing");
  }
  return problems;
}

namespace {

bool IsRsaPublicKeyPem(const std::string& pem) {
  const std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return false;
  // Reads only a PEM public key block; a private key block does not parse, and a key of another
  // type such as EC gives false below.
  const KeyHandle key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  return key && EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_RSA;
}

}  // namespace

std::optional<std::vector<std::string>> ReadPublicKeys(const std::vector<std::string>& files, const char* command) {
  std::vector<std::string> keys;
  for (const std::string& file : files) {
    std::string pem;
    // The first file that fails stops the whole read. An empty file list gives an empty vector,
    // not nullopt.
    if (!ReadWholeFile(file, pem) || !IsRsaPublicKeyPem(pem)) {
      std::fprintf(stderr, "vexmor-publish %s: %s: not a PEM RSA public key\n", command, file.c_str());
      return std::nullopt;
    }
    keys.push_back(std::move(pem));
  }
  return keys;
}

bool SignedByAnyOf(std::string_view document, std::string_view signature, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    if (VerifySignature(document, signature, key)) return true;
  }
  return false;
}

}  // namespace vexmor::publish
