#include "support/release/https_link.h"

namespace vexmor {
namespace {

constexpr std::string_view kScheme = "https://";

// Letters, digits and the marks an address may hold unescaped; a '%' starts an escape.
bool IsAddressCharacter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

}  // namespace

bool IsHttpsLink(std::string_view link) {
  if (link.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    const char c = link[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kScheme[i]) return false;
  }
  for (char c : link) {
    if (!IsAddressCharacter(c)) return false;
  }
  return true;
}

}  // namespace vexmor
