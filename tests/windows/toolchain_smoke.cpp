// The cross-built libraries at work on Windows: libcurl with OpenSSL fetches from the Linux-side
// HTTPS server of https-server.sh, trusting only the authority it is given as a file, and zlib,
// RSA-SHA256 and SHA-256 check what came, as the launcher does with its downloads.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

// A file the server script prepared; under Wine, "/..." resolves on drive Z:, which is /.
std::string ServerFile(const std::string& name) {
  // ADD_FAILURE only records a non-fatal failure, so the function goes on: with no variable the
  // directory is empty and the path read is "/" followed by the name.
  const char* dir = std::getenv("VEXMOR_SMOKE_SERVER_DIR");
  if (dir == nullptr) ADD_FAILURE() << "VEXMOR_SMOKE_SERVER_DIR is not set";
  std::ifstream in(std::string(dir ? dir : "") + "/" + name, std::ios::binary);
  if (!in) ADD_FAILURE() << "cannot read " << name;
  // Reads the whole file as raw bytes. A file that could not be opened gives an empty string,
  // because the stream buffer reports end of file at once.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Download {
  CURLcode code;
  std::string body;
};

Download Fetch(const std::string& name, const std::string& authorityFile) {
  // The function-local static runs curl_global_init once per process and keeps its result. If that
  // first call fails, every later Fetch returns the same code with an empty body.
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK) return {init, {}};
  std::string port = ServerFile("port");
  while (!port.empty() && (port.back() == '\n' || port.back() == '\r')) port.pop_back();
  std::string authority = ServerFile(authorityFile);
  const std::string url = "https://127.0.0.1:" + port + "/" + name;

  Download result{CURLE_OK, {}};
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
  // CURL_BLOB_COPY has libcurl copy the PEM bytes, so the local string only has to live until
  // setopt. With CURLOPT_CAINFO_BLOB the server certificate is checked against these bytes rather
  // than against a CA file.
  curl_blob blob{authority.data(), authority.size(), CURL_BLOB_COPY};
  curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_CAINFO_BLOB, &blob);
  // Caps the whole transfer at 60 seconds, so a server that hangs fails the test with a timeout
  // code instead of blocking the run.
  curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &result.body);
  // The unary plus turns the capture-less lambda into a plain function pointer, which the variadic
  // curl_easy_setopt needs. Returning size * count tells libcurl that every byte was taken; any
  // other value would abort the transfer with a write error.
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
  });
  // On failure, the code is kept alongside whatever part of the body had already arrived.
  result.code = curl_easy_perform(handle.get());
  return result;
}

std::string Gunzip(const std::string& compressed) {
  z_stream stream{};
  // Adding 16 to MAX_WBITS makes zlib expect a gzip header and trailer rather than a bare zlib
  // stream.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char buffer[16384];
  int status = Z_OK;
  // Each round refills the 16 KiB buffer and appends what inflate produced (sizeof buffer minus
  // avail_out). The loop ends on Z_STREAM_END, or on any error, such as Z_BUF_ERROR when the input
  // ends before the stream does.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  // Only a complete gzip stream counts. Truncated or corrupt input yields an empty string.
  return status == Z_STREAM_END ? out : std::string();
}

bool VerifyRsaSha256(const std::string& publicKeyPem, const std::string& data, const std::string& signature) {
  const std::unique_ptr<BIO, decltype(&BIO_free)> pem(BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())), &BIO_free);
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(pem.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!key || !context) return false;
  if (EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) return false;
  // EVP_DigestVerify hashes and checks in one call. It returns 1 only for a matching signature, 0
  // for a mismatch and a negative value for other errors, so comparing with 1 folds both failures
  // into false.
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

std::string Sha256Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    char pair[3];
    // Each digest byte becomes two lowercase hex digits, so 0x0a gives "0a". The 32 bytes of a
    // SHA-256 digest give 64 characters, and the pair buffer leaves room for the terminator.
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

TEST(ToolchainSmoke, HttpsWithTheGivenAuthorityFetchesTheFile) {
  const Download download = Fetch("payload.gz", "test-ca.pem");
  ASSERT_EQ(download.code, CURLE_OK) << curl_easy_strerror(download.code);
  // No CURLOPT_ACCEPT_ENCODING is set, so the body arrives exactly as the gzip bytes on disk.
  EXPECT_EQ(download.body, ServerFile("payload.gz"));
}

TEST(ToolchainSmoke, HttpsWithAnotherAuthorityIsRefused) {
  // The certificate chain cannot be built from the other PEM, so libcurl fails the handshake
  // before any body arrives.
  EXPECT_EQ(Fetch("payload.gz", "untrusted-ca.pem").code, CURLE_PEER_FAILED_VERIFICATION);
}

TEST(ToolchainSmoke, DownloadInflatesVerifiesAndDigests) {
  const Download download = Fetch("payload.gz", "test-ca.pem");
  ASSERT_EQ(download.code, CURLE_OK) << curl_easy_strerror(download.code);
  const std::string text = Gunzip(download.body);
  ASSERT_EQ(text, ServerFile("payload.txt"));
  EXPECT_TRUE(VerifyRsaSha256(ServerFile("signer.pub.pem"), text, ServerFile("payload.sig")));
  // The checksum file is expected to hold the hex digest followed by exactly one newline.
  EXPECT_EQ(Sha256Hex(text) + "\n", ServerFile("payload.sha256"));
}

TEST(ToolchainSmoke, AlteredDataFailsTheSignature) {
  std::string text = ServerFile("payload.txt");
  // Flips the lowest bit of the middle byte, so 'a' (0x61) becomes '`' (0x60). One changed bit is
  // enough to make the signature fail.
  text[text.size() / 2] ^= 1;
  EXPECT_FALSE(VerifyRsaSha256(ServerFile("signer.pub.pem"), text, ServerFile("payload.sig")));
}

}  // namespace
