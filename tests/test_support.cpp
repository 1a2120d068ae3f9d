/*
 * Gives tests throwaway surroundings, child processes, hand-built binary files and readable
 * comparisons. Folders and mounts are held by objects whose destructors clean them up. Programs go
 * through one fork and exec helper: starting one yields a pid and the read ends of its pipes, and
 * finishing drains the output, closes those ends and reaps the child, so each started program must
 * be finished once. The file builders put bytes together in memory for tests to write out, and the
 * comparers return gtest results that say where the data first differs. Setup failures mostly
 * throw std::runtime_error.
 */
#include "tests/test_support.h"

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/xorshift_random.h"

TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  // An unset and an empty TMPDIR both fall back to /tmp. mkdtemp replaces the X characters in
  // place, so pattern must be writable and afterwards holds the real name.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/cps1-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Folders that a test made read-only must be writable again to be removed.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path, ignored)) {
    // The iterator opens a subfolder only when it advances, so the mode set here is in force
    // before the descent into it. Errors are swallowed because a destructor must not throw.
    if (entry.is_directory(ignored)) chmod(entry.path().c_str(), 0700);
  }
  chmod(path.c_str(), 0700);
  std::filesystem::remove_all(path, ignored);
}

// Never throws for a mount that can't be had: it leaves mounted false and the reason in why_not.
// Callers must check mounted first, since folder exists either way and writes would then land on
// the ordinary disk.
SmallDisk::SmallDisk(size_t bytes) {
  if (geteuid() != 0) {
    why_not = "not running as root";
    return;
  }
  std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("tmpfs", folder.path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    why_not = std::string("mount failed: ") + std::strerror(errno);
    return;
  }
  mounted = true;
}

// Remounts in place, so the files already there stay readable. The kernel refuses while a file on
// the mount is open for writing, and the result is then false.
bool SmallDisk::MakeReadOnly() {
  return mount("tmpfs", folder.path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

SmallDisk::~SmallDisk() {
  // This body runs before the folder member is destroyed, so the mount is gone when TempFolder
  // removes the directory. MNT_DETACH lets that work even while something still holds a file open
  // there.
  if (mounted) umount2(folder.path.c_str(), MNT_DETACH);
}

std::string FindProgram(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/games";
  size_t start = 0;
  // With PATH "/bin" the string is "/bin:/usr/games", 15 characters: start goes 0, 5, then 16,
  // which ends the loop.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string candidate = path.substr(start, end - start) + "/" + name;
    // An empty entry, as in "a::b", has end equal to start and is passed over rather than tried as
    // "/name".
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

bool FileExists(const std::string& path) {
  struct stat status;
  // lstat does not follow links, so a symbolic link whose target is gone still counts as existing.
  return lstat(path.c_str(), &status) == 0;
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings out errors, such as a full disk, that the stream's destructor would
  // swallow. A failed open ends here too, as the stream stays in its failed state.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> FolderEntries(const std::string& path) {
  std::vector<std::string> names;
  for (auto& entry : std::filesystem::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting lets a test compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// Forks and runs program in cwd with its standard output (and, unless
// errors is -1, its standard error) going to the descriptors given.
pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& cwd,
                   int output, int errors) {
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // The copies dup2 makes do not inherit close-on-exec, so they survive execv while the pipe's
    // own descriptors close.
    dup2(output, STDOUT_FILENO);
    if (errors >= 0) dup2(errors, STDERR_FILENO);
    // The folder changes before execv, so a relative program path is resolved against cwd, not the
    // test's folder.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Every other descriptor of the test closes on exec (pipes made with O_CLOEXEC).
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the parent's copied stdio buffers and exit
    // handlers, which exit would run a second time; callers see status 127, the same as for a
    // failed chdir.
    _exit(127);
  }
  return child;
}

std::string ReadToEnd(int descriptor) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(descriptor, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  return text;
}

int WaitForExit(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal has no exit status and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& cwd) {
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t child = SpawnProgram(program, arguments, cwd, pipe_ends[1], -1);
  // The parent's write end must close before reading, or ReadToEnd would never see the end of the
  // pipe. Reading comes before waiting because a child with more output than the pipe holds would
  // block and never exit.
  close(pipe_ends[1]);
  RunResult result;
  result.output = ReadToEnd(pipe_ends[0]);
  close(pipe_ends[0]);
  result.exit_status = WaitForExit(child);
  return result;
}

StartedProgram StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& cwd) {
  int out[2], err[2];
  // Close-on-exec matters when several programs run at once: a later child would otherwise keep an
  // earlier one's write ends open and delay its end of output.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t child = SpawnProgram(program, arguments, cwd, out[1], err[1]);
  close(out[1]);
  close(err[1]);
  return {child, out[0], err[0]};
}

// Reads byte by byte so that nothing after the line break is consumed; the rest stays in the pipe
// for the next call. A blank line also gives "".
std::string ReadErrorLine(StartedProgram& started) {
  std::string line;
  char c;
  while (read(started.errors, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

RunResult FinishProgram(StartedProgram& started) {
  RunResult result;
  result.output = ReadToEnd(started.output);
  close(started.output);
  close(started.errors);
  result.exit_status = WaitForExit(started.pid);
  return result;
}

FullRun RunProgramWithErrors(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& cwd) {
  StartedProgram started = StartProgram(program, arguments, cwd);
  FullRun run;
  char chunk[4096];
  // Ends at zero, when the last write end of standard error is closed. Standard output is not
  // drained meanwhile, so it must fit in the pipe's buffer or both sides wait forever.
  for (ssize_t got; (got = read(started.errors, chunk, sizeof chunk)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    run.errors.append(chunk, static_cast<size_t>(got));
  }
  run.result = FinishProgram(started);
  return run;
}

Bytes HexBytes(const char* hex) {
  Bytes bytes;
  // Holds the first digit of a pair, or -1 when none is pending. "0A" stores 0, then pushes 0 * 16
  // + 10. A last digit without a partner is dropped.
  int high = -1;
  for (const char* p = hex; *p; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9') digit = *p - '0';
    else if (*p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
    else continue;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  return bytes;
}

Bytes PatternBytes(size_t size, uint32_t seed) {
  Bytes bytes(size);
  uint32_t state = seed * 2654435761u + 12345u;
  for (auto& byte : bytes) byte = static_cast<uint8_t>(NextXorShift(state) >> 24);
  return bytes;
}

// Values are written as given, with no consistency check, so a test can build a malformed header.
// Header bytes not set here stay zero.
Bytes MakePcx(const PcxFields& fields, const Bytes& image_data, const Bytes& trailing_palette) {
  Bytes file(128, 0);
  file[0] = fields.manufacturer;
  file[1] = fields.version;
  file[2] = fields.encoding;
  file[3] = fields.bits_per_pixel;
  // Low byte first: 319 (0x013F) becomes 3F 01.
  auto put16 = [&file](size_t at, uint16_t value) {
    file[at] = static_cast<uint8_t>(value & 0xFF);
    file[at + 1] = static_cast<uint8_t>(value >> 8);
  };
  put16(4, fields.xmin);
  put16(6, fields.ymin);
  put16(8, fields.xmax);
  put16(10, fields.ymax);
  for (size_t i = 0; i < fields.header_palette.size() && i < 48; ++i) file[16 + i] = fields.header_palette[i];
  file[65] = fields.planes;
  put16(66, fields.bytes_per_line);
  file.insert(file.end(), image_data.begin(), image_data.end());
  if (!trailing_palette.empty()) {
    // In PCX the byte 0x0C announces the palette that ends the file.
    file.push_back(0x0C);
    file.insert(file.end(), trailing_palette.begin(), trailing_palette.end());
  }
  return file;
}

Bytes MakeIndexedPcx(int width, int height, const Bytes& pixels, const Bytes& palette768) {
  PcxFields fields;
  // The PCX limits are inclusive, so a 320 pixel wide picture has xmax 319.
  fields.xmax = static_cast<uint16_t>(width - 1);
  fields.ymax = static_cast<uint16_t>(height - 1);
  fields.bytes_per_line = static_cast<uint16_t>(width);
  Bytes data;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width;) {
      int run = 1;
      while (x + run < width && run < 63 && row[x + run] == row[x]) ++run;
      // A byte with its top two bits set is read as a count, its low six bits giving at most 63. A
      // lone pixel of 0xC0 or more therefore needs a count of 1: the row 05 05 05 C1 becomes C3 05
      // C1 C1. Runs stop at the row's end.
      if (run > 1 || row[x] >= 0xC0) {
        data.push_back(static_cast<uint8_t>(0xC0 | run));
      }
      data.push_back(row[x]);
      x += run;
    }
  }
  return MakePcx(fields, data, palette768);
}

PpmPicture ReadPpm(const std::string& path) {
  Bytes file = ReadBytes(path);
  PpmPicture picture;
  size_t at = 0;
  // Skips white space, then reads decimal digits, moving the shared position at. Header comments
  // are not understood: a '#' yields 0 and the position stays put.
  auto next_number = [&]() {
    while (at < file.size() && (file[at] == ' ' || file[at] == '\n' || file[at] == '\t' || file[at] == '\r')) ++at;
    int value = 0;
    while (at < file.size() && file[at] >= '0' && file[at] <= '9') value = value * 10 + (file[at++] - '0');
    return value;
  };
  if (file.size() < 2 || file[0] != 'P' || file[1] != '6') throw std::runtime_error("not a P6 picture: " + path);
  at = 2;
  picture.width = next_number();
  picture.height = next_number();
  next_number();  // maximum value, 255
  // Exactly one byte is skipped, since a first pixel byte of 0x0A would itself look like white
  // space.
  ++at;           // the single white space before the pixels
  picture.rgb.assign(file.begin() + static_cast<long>(at), file.end());
  // The size must match exactly, so surplus bytes throw as well.
  if (picture.rgb.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3) {
    throw std::runtime_error("short P6 picture: " + path);
  }
  return picture;
}

namespace {

std::string HexOf(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

}  // namespace

// width and bytes_per_pixel must not be zero: the loop steps by one and the message divides by
// both.
testing::AssertionResult SamePicture(const Bytes& got, const Bytes& expected, size_t width, size_t bytes_per_pixel) {
  if (got.size() != expected.size()) {
    return testing::AssertionFailure() << "the pictures hold " << got.size() << " and " << expected.size() << " bytes";
  }
  size_t differing = 0, first = 0;
  for (size_t at = 0; at + bytes_per_pixel <= got.size(); at += bytes_per_pixel) {
    if (std::equal(got.begin() + static_cast<std::ptrdiff_t>(at),
                   got.begin() + static_cast<std::ptrdiff_t>(at + bytes_per_pixel),
                   expected.begin() + static_cast<std::ptrdiff_t>(at))) {
      continue;
    }
    if (differing++ == 0) first = at;
  }
  if (differing == 0) return testing::AssertionSuccess();
  // With RGBA and width 320, a first difference at byte 2580 is pixel 645, reported as 5,2
  // (column, then row).
  const size_t pixel = first / bytes_per_pixel;
  return testing::AssertionFailure() << differing << " of " << got.size() / bytes_per_pixel
                                     << " pixels differ, the first at " << pixel % width << "," << pixel / width
                                     << ": " << HexOf(got.data() + first, bytes_per_pixel) << " where "
                                     << HexOf(expected.data() + first, bytes_per_pixel) << " was expected";
}

testing::AssertionResult SameBytes(const Bytes& got, const Bytes& expected) {
  size_t differing = 0, first = 0;
  const size_t common = std::min(got.size(), expected.size());
  for (size_t i = 0; i < common; ++i) {
    // The count goes up only when the bytes differ, because && stops early otherwise; first is set
    // by the first mismatch alone.
    if (got[i] != expected[i] && differing++ == 0) first = i;
  }
  if (differing == 0 && got.size() == expected.size()) return testing::AssertionSuccess();
  testing::AssertionResult failure = testing::AssertionFailure();
  if (got.size() != expected.size()) failure << got.size() << " bytes where " << expected.size() << " were expected; ";
  if (differing == 0) return failure << "the first " << common << " agree";
  return failure << differing << " bytes differ, the first at byte " << first << ": " << HexOf(got.data() + first, 1)
                 << " where " << HexOf(expected.data() + first, 1) << " was expected";
}

Bytes MapFile(int32_t width, int32_t height, const std::string& tile_file, const std::vector<uint16_t>& tiles) {
  // The 308 bytes are 20 plus the 288 of the name field. Later writes cover everything from byte
  // 12 on, so noise remains only in bytes 0 to 11.
  Bytes file = PatternBytes(308, 77);
  auto put32 = [&file](size_t at, int32_t value) {
    // Shifting as unsigned keeps negative sizes well defined: -1 is stored as FF FF FF FF.
    for (int i = 0; i < 4; ++i) file[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  };
  put32(12, width);
  put32(16, height);
  // A shorter name is padded with zeros; one of 288 characters or more is cut and has no
  // terminating zero.
  for (size_t i = 0; i < 288; ++i) file[20 + i] = i < tile_file.size() ? static_cast<uint8_t>(tile_file[i]) : 0;
  for (uint16_t tile : tiles) {
    // The tile number seeds the noise, so equal tiles give identical cells. The number of tiles is
    // not checked against width times height.
    Bytes cell = PatternBytes(20, tile);
    cell[0] = static_cast<uint8_t>(tile & 0xFF);
    cell[1] = static_cast<uint8_t>(tile >> 8);
    file.insert(file.end(), cell.begin(), cell.end());
  }
  return file;
}

Bytes TileFile(uint16_t first, uint16_t width, uint16_t height) {
  // Little-endian pairs: first = 300 gives 2C 01. The casts are required because a braced list
  // does not allow narrowing.
  return {static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8), static_cast<uint8_t>(width),
          static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8),
          0x12, 0x34};
}
