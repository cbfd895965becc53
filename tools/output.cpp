#include "tools/output.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace vostrel::tools {

namespace fs = std::filesystem;

void writeFile(const fs::path& destination, std::string_view bytes) {
  fs::path temporary = destination;
  temporary += ".tmp";
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + temporary.string() + ": " + std::strerror(errno));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  std::error_code error;
  if (!out) {
    fs::remove(temporary, error);
    throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, destination, error);
  if (error) {
    fs::remove(temporary, error);
    throw std::runtime_error("cannot write " + destination.string() + ": " + error.message());
  }
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string() + ": " + std::strerror(errno));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vostrel::tools
