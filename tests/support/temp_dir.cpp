/*
 * Gives tests a private working folder and helpers for files, bytes and the platform. The
 * constructor remembers the current folder before it moves the process into the new one, and the
 * destructor goes back before it deletes. The working folder belongs to the whole process, so
 * nested TempDir objects must end in reverse order.
 */
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

TempDir::TempDir() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); attempt++) {
    std::filesystem::path candidate = base / ("kestro-test-" + std::to_string(random()));
    // False means the name is taken, so another number is tried; other failures throw.
    if (std::filesystem::create_directory(candidate)) path_ = candidate.u8string();
  }
  if (path_.empty()) throw std::runtime_error("no fresh folder in " + base.string());
  previous_ = std::filesystem::current_path().u8string();
  std::filesystem::current_path(std::filesystem::u8path(path_));
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::current_path(std::filesystem::u8path(previous_), ignored);
  // A test may have taken away the owner's rights to the folder, without which its entries could
  // not be removed.
  std::filesystem::permissions(std::filesystem::u8path(path_), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(std::filesystem::u8path(path_), ignored);
}

std::string readFile(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool fileExists(const std::string& path) {
  std::error_code ignored;
  // symlink_status does not follow a link, so a dangling link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::u8path(path), ignored));
}

std::string shortPathName(const std::string& path) {
#ifdef _WIN32
  std::wstring longName = std::filesystem::u8path(path).wstring();
  wchar_t shortName[MAX_PATH];
  DWORD length = GetShortPathNameW(longName.c_str(), shortName, MAX_PATH);
  // 0 means failure, and a buffer too small gives the size needed, which is not below MAX_PATH.
  if (length > 0 && length < MAX_PATH) return std::filesystem::path(shortName).u8string();
#endif
  return path;
}

std::string utf16Bytes(const std::u16string& text, bool bigEndian) {
  std::string bytes;
  // 0x20AC becomes AC 20, or 20 AC in big-endian; surrogates pass through as two units.
  for (char16_t unit : text) {
    char low = static_cast<char>(unit & 0xFF);
    char high = static_cast<char>(unit >> 8);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

bool underWine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

std::string fullDevicePath() {
  if (!onWindows) return "/dev/full";
  return underWine() ? "Z:\\dev\\full" : "";
}

int openDescriptors() {
#ifdef _WIN32
  return 0;
#else
  // Includes ".", ".." and opendir's own descriptor, so compare two counts.
  int count = 0;
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  while (readdir(folder) != nullptr) count++;
  closedir(folder);
  return count;
#endif
}
