// Reads a file of the source tree, for the resource tests.
#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace tolvane::test {

// `relative` is a path inside the source tree, like "app/Ask.dfm".
inline std::string ReadSourceFile(const std::string& relative) {
  const std::string path = std::string(TOLVANE_SOURCE_DIR) + "/" + relative;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tolvane::test
