#include "common/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void PrintMessage(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stdout, format, arguments);
  va_end(arguments);
}

int FinishRun(int exit_status) {
  // The flush finds a failure in what is still buffered, ferror one from an earlier write; either
  // turns even a successful run into 1.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return 1;
  return exit_status;
}

std::string PrintableText(std::string text) {
  for (char& c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, so UTF-8 names stay readable.
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return text;
}

std::string FormatText(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  // The measuring call uses up arguments, so the second pass needs its own copy.
  va_copy(again, arguments);
  int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string text;
  if (length > 0) {
    // One byte more for the terminating null that vsnprintf writes; the last resize drops it
    // again.
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<size_t>(length));
  }
  va_end(again);
  return text;
}

bool PrintRefusal(const std::string& refusal) {
  PrintMessage("%s", refusal.c_str());
  return false;
}

int RefuseRun(const std::string& refusal) {
  PrintRefusal(refusal);
  return FinishRun(1);
}

void PrintWarning(const std::string& warning) {
  if (warning.empty()) return;
  std::fputs(warning.c_str(), stderr);
  std::fflush(stderr);
}

void StopForFault(const std::string& fault) {
  PrintWarning(fault);
  std::abort();
}
