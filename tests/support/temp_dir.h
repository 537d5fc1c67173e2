// A fresh folder under the system's temporary folder, removed afterwards; the
// test process works inside it while the object lives.
#ifndef KESTRO_TESTS_TEMP_DIR_H
#define KESTRO_TESTS_TEMP_DIR_H

#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string previous_;
};

#ifdef _WIN32
constexpr bool onWindows = true;
#else
constexpr bool onWindows = false;
#endif

// Paths are UTF-8 on every system, as the program takes them.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

// The descriptors the process has open; 0 on Windows, which has no such count,
// but where an open file cannot be removed, which a test can try instead.
int openDescriptors();

// The 8.3 short name of an existing file on Windows, where the file system
// keeps one; otherwise the path itself.
std::string shortPathName(const std::string& path);

// The text as the bytes of UTF-16 in one byte order, without a byte order mark.
std::string utf16Bytes(const std::u16string& text, bool bigEndian);

// Whether the Windows build runs under Wine, which shows the Linux root as Z:.
bool underWine();

// A device on which every write fails as on a full disk: /dev/full, under
// Wine the same as Z:\dev\full; empty on Windows itself, which has none.
std::string fullDevicePath();

#endif
