// Build step: one file compressed as one brotli stream, for data that the program embeds and
// decodes when it reads it.
//
//   brotli_file IN OUT

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support/brotli_stream.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: brotli_file IN OUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "brotli_file: cannot read %s\n", argv[1]);
    return 1;
  }
  const auto stream = fellgrove::brotli_encode(data, 11);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!stream || !out.write(stream->data(), static_cast<std::streamsize>(stream->size()))) {
    std::fprintf(stderr, "brotli_file: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
