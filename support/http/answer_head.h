#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vexmor {

// The head of a server's final answer (after redirects): how an address serves, as opposed to what.
struct AnswerHead {
  long status = 0;
  std::string httpVersion;  // "1.0", "1.1", "2", "3"
  std::map<std::string, std::string> headers;  // names in lower case; a repeated header's values joined by ", "

  // The value of a header (its name in any case); empty without one.
  std::string Header(std::string_view name) const;
};

// Adds one header line of an answer ("Name: value\r\n") to head; a status line starts a new answer,
// so that what a redirect said does not stay.
void AddHeaderLine(AnswerHead& head, std::string_view line);

}  // namespace vexmor
