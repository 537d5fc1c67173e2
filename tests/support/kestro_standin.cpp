// A stand-in for kestro in the package checks' own tests
// (packaging/test-check-*-package.sh): a console program that prints the
// call echo and writes, as its output file, a copy of the golden file
// in the folder KESTRO_STANDIN_FIXTURES names, as kestro would on the
// example listing: demo.expected, or demo-nocomments.expected where a fourth
// argument turns the comments off.
// KESTRO_STANDIN_SPOIL spoils one thing the check must refuse:
//   lf-echo             the call echo with LF line ends
//   lf-after-echo       a bare LF after the call echo
//   echo-twice          the call echo twice
//   keeps-output        an existing output file left as it is, status 0
//   fails-over-output   an existing output file left as it is, status 1
//   comments-always     the comments kept where the fourth argument turns them off
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool spoiled(const char* how) {
  const char* spoil = std::getenv("KESTRO_STANDIN_SPOIL");
  return spoil != nullptr && std::strcmp(spoil, how) == 0;
}

bool exists(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

bool copyFile(const char* from, const char* to) {
  std::FILE* in = std::fopen(from, "rb");
  if (in == nullptr) return false;
  std::FILE* out = std::fopen(to, "wb");
  bool copied = out != nullptr;
  char buffer[4096];
  size_t got;
  while (copied && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    copied = std::fwrite(buffer, 1, got, out) == got;
  copied = copied && !std::ferror(in);
  if (out != nullptr) copied = std::fclose(out) == 0 && copied;
  std::fclose(in);
  return copied;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);  // the line ends as written
#endif
  const char* lineEnd = spoiled("lf-echo") ? "\n" : "\r\n";
  for (int echo = spoiled("echo-twice") ? 2 : 1; echo > 0; echo--) {
    std::printf("%sCalling of", lineEnd);
    for (int i = 0; i < argc; i++) std::printf(" %s", argv[i]);
    std::printf("%s", lineEnd);
  }
  if (spoiled("lf-after-echo")) std::printf("\n");
  const char* fixtures = std::getenv("KESTRO_STANDIN_FIXTURES");
  if (argc < 3 || fixtures == nullptr) return 1;
  if (exists(argv[2])) {
    if (spoiled("keeps-output")) return 0;
    if (spoiled("fails-over-output")) return 1;
  }
  std::string golden = std::string(fixtures) +
                       (argc > 3 && !spoiled("comments-always") ? "/demo-nocomments.expected" : "/demo.expected");
  return copyFile(golden.c_str(), argv[2]) ? 0 : 1;
}
