// Data-log documents of a chosen size, as the data-logging service could
// send them, for the tests and benchmarks of the data-log client.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace testsupport {

// A dloginfo whose first phrase has one empty translation in each of
// `languages` languages (hexadecimal codes), followed by phrases - 1 empty
// phrases and `loggers` loggers; its version text is `version`.
inline std::string InfoDocument(uint32_t languages, uint32_t phrases, const std::string& version,
                                uint32_t loggers = 0) {
  std::string s = "<dloginfo><dictionary>";
  char code[16];
  for (uint32_t p = 0; p < phrases; ++p) {
    if (p > 0 || languages == 0) {
      s += "<phrase/>";
      continue;
    }
    s += "<phrase>";
    for (uint32_t l = 0; l < languages; ++l) {
      snprintf(code, sizeof code, "%x", static_cast<unsigned>(l));
      s += std::string("<trans lang='") + code + "'/>";
    }
    s += "</phrase>";
  }
  s += "</dictionary><loggers>";
  for (uint32_t l = 0; l < loggers; ++l) s += "<logger><id>" + std::to_string(l) + "</id></logger>";
  return s + "</loggers><software><datalog><version>" + version + "</version></datalog></software></dloginfo>";
}

}  // namespace testsupport
