/*
 * Turns a program's file table and command line into one list of the files a run names, checks
 * that list before the run, and lands the outputs at its end. TakeRunFiles builds and checks the
 * list; the run then asks for its paths by row and hands its bytes to WriteRunFiles, or to
 * FinishStreamedRunFiles when they were streamed. The shared state is RunFiles, whose words, files
 * and rows run in parallel. A row equal to table->count marks a symbols or dependency file, which
 * has no FileRow, so IsBuildFile has to be asked before RowOf.
 */
#include "common/run_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/console.h"
#include "common/file_signatures.h"

namespace {

bool IsWritten(FileRole role) { return role != FileRole::kInput; }

bool IsBuildFile(const RunFiles& run, size_t index) { return run.rows[index] == run.table->count; }

// Only for an index that IsBuildFile denies: a build file's row is one past the last entry of
// table->rows.
const FileRow& RowOf(const RunFiles& run, size_t index) { return run.table->rows[run.rows[index]]; }

// The word pointer stays null here, because words can still grow and move its strings; ListFiles
// sets it after the last file is in.
void AddFile(RunFiles& run, std::string word, const char* path, FileRole role, size_t row) {
  run.words.push_back(std::move(word));
  run.files.push_back({nullptr, path, role});
  run.rows.push_back(row);
}

void ListFiles(const ProgramFiles& table, int argc, char* const* argv, const ParsedOptions& options,
               const BuildFileSettings& build, RunFiles& run) {
  run = {};
  run.table = &table;
  for (size_t row = 0; row < table.count; ++row) {
    const FileRow& file = table.rows[row];
    // Position 0 is free to mean an option's value, since argv[0] is never one of the arguments.
    if (file.position == 0) {
      // An option not given names no file.
      const char* value = file.option >= 0 ? options.values[file.option] : nullptr;
      if (value != nullptr) AddFile(run, file.word, value, file.role, row);
    } else if (file.repeats) {
      for (int at = file.position; at < argc; ++at) {
        // With the word "Sound", position 3 and argc 6, argv[3] to argv[5] become Sound1, Sound2
        // and Sound3.
        AddFile(run, file.word + std::to_string(at - file.position + 1), argv[at], file.role, row);
      }
    } else {
      // An argument left out still gets an entry, with an empty name, so that CheckEmptyNames can
      // refuse it.
      AddFile(run, file.word, file.position < argc ? argv[file.position] : "", file.role, row);
    }
  }
  if (build.symbols_path != nullptr) AddFile(run, "--symbols", build.symbols_path, FileRole::kOutput, table.count);
  if (build.depfile_path != nullptr) AddFile(run, "--depfile", build.depfile_path, FileRole::kOutput, table.count);
  // The words are in place: the entries may point into them.
  for (size_t i = 0; i < run.files.size(); ++i) run.files[i].word = run.words[i].c_str();
}

bool CheckEmptyNames(const RunFiles& run) {
  for (size_t i = 0; i < run.files.size(); ++i) {
    if (IsBuildFile(run, i) || run.files[i].path[0] != '\0' || RowOf(run, i).empty != EmptyName::kRefused) continue;
    PrintMessage("%s has an empty %s name.\n", run.files[i].word, RowOf(run, i).folder ? "folder" : "file");
    return false;
  }
  return true;
}

// Folders are no file's: a folder row takes no part.
bool CheckOutputsAreNoInputs(const RunFiles& run, const std::vector<RunFile>& found) {
  std::vector<RunFile> files;
  for (size_t i = 0; i < run.files.size(); ++i) {
    if (IsBuildFile(run, i) || !RowOf(run, i).folder) files.push_back(run.files[i]);
  }
  // Files found while reading have no row, so they join after the loop that asks RowOf.
  files.insert(files.end(), found.begin(), found.end());
  std::string refusal;
  return CheckNoOutputIsAnInput(files.data(), files.size(), refusal) || PrintRefusal(refusal);
}

// The first bytes of an existing regular file, as many as it has up to
// kSignatureBytes; false (and error) only when it exists but can't be read.
// A name that opens nothing is left to the run.
bool ReadFirstBytes(const char* path, uint8_t* start, size_t& got, int& error) {
  got = 0;
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO, and O_NOCTTY
  // keeps a terminal from becoming the controlling one.
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) {
    error = errno;
    // The listed errors return true with got at 0. Another one, such as EMFILE for too many open
    // files, returns false and ends the run's checks with a message.
    return error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM || error == ELOOP ||
           error == ENAMETOOLONG || error == EISDIR;
  }
  struct stat status;
  bool read_all = fstat(descriptor, &status) == 0;
  error = read_all ? 0 : errno;
  // A pipe, device or directory is left unread and passes with got at 0; pread would fail on a
  // pipe, which can't seek.
  if (read_all && S_ISREG(status.st_mode)) {
    while (got < kSignatureBytes) {
      // A short read isn't the end: the loop goes on from got until the buffer is full or pread
      // returns 0 at the end of the file. After EINTR the same offset is tried again.
      const ssize_t count = pread(descriptor, start + got, kSignatureBytes - got, static_cast<off_t>(got));
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) {
        error = errno;
        read_all = false;
      }
      if (count <= 0) break;
      got += static_cast<size_t>(count);
    }
  }
  close(descriptor);
  return read_all;
}

bool CheckRomImages(const RunFiles& run) {
  for (size_t i = 0; i < run.files.size(); ++i) {
    if (IsBuildFile(run, i) || !RowOf(run, i).rom_image || run.files[i].path[0] == '\0') continue;
    const char* path = run.files[i].path;
    uint8_t start[kSignatureBytes];
    size_t got = 0;
    int error = 0;
    if (!ReadFirstBytes(path, start, got, error)) {
      PrintMessage("Unable to read %s: %s.\n", path, std::strerror(error));
      return false;
    }
    // Only the first got bytes of start are set, so the count has to go along with the buffer.
    const char* format = KnownFormatOf(start, got);
    if (format == nullptr) continue;
    PrintMessage("%s %s holds %s, not a ROM image; %s: %s\n", run.files[i].word, PrintableText(path).c_str(), format,
                 run.table->rom_images_place, run.table->syntax);
    return false;
  }
  return true;
}

// Takes in the symbols and dependency files too, which RunOutputPaths leaves out, because they are
// renamed into place together with the other outputs.
void LockRunOutputs(const RunFiles& run) {
  std::vector<const char*> paths;
  for (size_t i = 0; i < run.files.size(); ++i) {
    if (!IsWritten(run.files[i].role) || run.files[i].path[0] == '\0') continue;
    if (!IsBuildFile(run, i) && RowOf(run, i).folder) continue;
    paths.push_back(run.files[i].path);
  }
  LockOutputs(paths.data(), paths.size());
}

// The written rows in the order they are written.
std::vector<size_t> WriteOrder(const ProgramFiles& table) {
  std::vector<size_t> order;
  if (table.write_order != nullptr) {
    // Any index not below table.count ends the list: with a count of 5, the entries 3, 0, 5 give
    // row 3 and then row 0. Without such an entry the loop would read past the array.
    for (size_t i = 0; table.write_order[i] < table.count; ++i) order.push_back(table.write_order[i]);
  } else {
    for (size_t row = 0; row < table.count; ++row) order.push_back(row);
  }
  return order;
}

// A written row without bytes, or with bytes of another size than its
// table's, is a fault of the program: stop before any file is touched.
[[noreturn]] void StopForMissingOutput(const FileRow& row) {
  StopForFault(FormatText("The run has no bytes to write for %s.\n", row.word));
}

// The folder and the folders above it that are missing, as mkdir -p makes
// them; one that another run made meanwhile is taken as it is.
bool MakeFolder(const std::string& folder, std::vector<std::string>& made) {
  // The search starts at 1 so that a leading slash doesn't yield an empty first part. For
  // "out/a/b" the parts are "out", "out/a" and, when find returns npos, the whole name.
  for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string part = folder.substr(0, end);
    if (mkdir(part.c_str(), 0777) == 0) {
      // Only folders created here are noted, parents before children; RemoveFolders relies on that
      // order.
      made.push_back(part);
    } else if (errno != EEXIST) {
      PrintMessage("Unable to make the folder %s: %s.\n", part.c_str(), std::strerror(errno));
      return false;
    }
    if (end == std::string::npos) return true;
  }
}

// When this returns false, made still holds the folders created up to the failure, for the caller
// to remove.
bool MakeFolders(const RunFiles& run, std::vector<std::string>& made) {
  for (size_t i = 0; i < run.files.size(); ++i) {
    if (IsBuildFile(run, i) || !RowOf(run, i).folder || run.files[i].path[0] == '\0') continue;
    if (!MakeFolder(run.files[i].path, made)) return false;
  }
  return true;
}

// Folders this run made are taken away again; one that a rename has put a
// file in by now stays (rmdir takes only an empty folder).
void RemoveFolders(const std::vector<std::string>& made) {
  // Goes from the last made to the first, so that a child is gone before its parent is tried. The
  // test uses i before it is lowered, so the unsigned index ends at 0 without wrapping in the
  // body.
  for (size_t i = made.size(); i-- > 0;) rmdir(made[i].c_str());
}

}  // namespace

bool TakeRunFiles(const ProgramFiles& table, int argc, char* const* argv, const ParsedOptions& options,
                  const BuildFileSettings& build, RunFiles& run) {
  ListFiles(table, argc, argv, options, build, run);
  // The checks stop at the first refusal, and the lock comes after them, so a refused run takes no
  // lock here.
  if (!CheckEmptyNames(run) || !CheckOutputsAreNoInputs(run, {}) || !CheckRomImages(run)) return false;
  LockRunOutputs(run);
  return true;
}

const char* RunFilePath(const RunFiles& run, size_t row) {
  for (size_t i = 0; i < run.files.size(); ++i) {
    if (run.rows[i] == row) return run.files[i].path;
  }
  return "";
}

size_t RunFileCount(const RunFiles& run, size_t row) {
  size_t count = 0;
  // An option that wasn't given counts 0, as ListFiles adds no entry for it; a single argument
  // left out counts 1, for its empty name.
  for (size_t i = 0; i < run.files.size(); ++i) count += run.rows[i] == row;
  return count;
}

void RunFilePaths(const RunFiles& run, size_t first_row, size_t count, const char** paths) {
  for (size_t i = 0; i < count; ++i) paths[i] = RunFilePath(run, first_row + i);
}

bool TakeBuildFileOptions(const char* const* values, const char* input_path, BuildFileSettings& build) {
  std::string refusal;
  return TakeBuildFileSettings(values[0], values[1], values[2], input_path, build, refusal) || PrintRefusal(refusal);
}

bool MakeRunBuildFiles(const RunFiles& run, const BuildFileSettings& build, const char* program, const char* input_path,
                       const std::vector<Symbol>& symbols, const std::vector<std::string>& read_files,
                       BuildFiles& made) {
  const std::vector<const char*> outputs = RunOutputPaths(run);
  std::string refusal;
  return MakeBuildFiles(build, program, input_path, symbols, read_files, outputs.data(), outputs.size(), made,
                        refusal) ||
         PrintRefusal(refusal);
}

std::vector<const char*> RunOutputPaths(const RunFiles& run) {
  std::vector<const char*> paths;
  for (size_t i = 0; i < run.files.size(); ++i) {
    if (IsBuildFile(run, i) || !IsWritten(run.files[i].role) || RowOf(run, i).folder) continue;
    // A kAsGiven row with an empty name stays in the list as "". WriteRunFiles makes the same
    // choice, so the two should change together.
    if (run.files[i].path[0] == '\0' && RowOf(run, i).empty == EmptyName::kNoFile) continue;
    paths.push_back(run.files[i].path);
  }
  return paths;
}

bool CheckFoundInputs(const RunFiles& run, const char* word, const std::vector<std::string>& paths) {
  std::vector<RunFile> found;
  for (const std::string& path : paths) found.push_back({word, path.c_str(), FileRole::kInput});
  return CheckOutputsAreNoInputs(run, found);
}

std::string RunFileWriteFailure(const RunFiles& run, const char* path, const OutputFailure& failure) {
  // The table's line is a format that gets path as its one argument, so it must hold a single %s
  // and no other conversion.
  if (run.table->write_failure != nullptr && failure.step != OutputStep::kSyncFolder) {
    return FormatText(run.table->write_failure, path);
  }
  const char* what = "";
  for (size_t i = 0; i < run.files.size(); ++i) {
    // The row is found by comparing names. A symbols, dependency or added file matches none, and
    // what stays empty.
    if (IsBuildFile(run, i) || std::strcmp(run.files[i].path, path) != 0) continue;
    what = RowOf(run, i).failure_what;
    break;
  }
  return WriteFailureMessage(path, failure, what);
}

bool WriteRunFiles(const RunFiles& run, const RunOutput* outputs, const BuildFiles& build_files,
                   const OutputFile* added, size_t added_count) {
  std::vector<OutputFile> files;
  for (size_t row : WriteOrder(*run.table)) {
    const FileRow& file = run.table->rows[row];
    if (!IsWritten(file.role) || file.folder) continue;
    const char* path = RunFilePath(run, row);
    if (path[0] == '\0' && file.empty == EmptyName::kNoFile) continue;
    const RunOutput& output = outputs[row];
    // For a row with a fixed size of 524288, an output size of 0 or 524288 passes and 100 stops
    // the program. A fixed size of 0 accepts whatever size the run gives.
    if (output.data == nullptr || (file.size != 0 && output.size != 0 && output.size != file.size)) {
      StopForMissingOutput(file);
    }
    files.push_back({path, output.data, file.size != 0 ? file.size : output.size});
  }
  for (size_t i = 0; i < build_files.count; ++i) files.push_back(build_files.files[i]);
  files.insert(files.end(), added, added + added_count);
  std::vector<std::string> made;
  // Folders are made after the last stop for missing bytes and before ReplaceFiles, because added
  // files may lie in them.
  if (!MakeFolders(run, made)) {
    RemoveFolders(made);
    return false;
  }
  OutputFailure failure;
  if (ReplaceFiles(files.data(), files.size(), failure)) return true;
  RemoveFolders(made);
  // failure.index counts in files as built above: table rows in write order, then build files,
  // then added ones.
  return PrintRefusal(RunFileWriteFailure(run, files[failure.index].path, failure));
}

bool FinishStreamedRunFiles(const RunFiles& run, StreamedOutput& output, const BuildFiles& build_files) {
  // The table's count stands for no written row found yet. A second one stops the program, since
  // output carries the bytes of a single file.
  size_t streamed = run.table->count;
  for (size_t row = 0; row < run.table->count; ++row) {
    if (!IsWritten(run.table->rows[row].role) || run.table->rows[row].folder) continue;
    if (streamed != run.table->count) StopForMissingOutput(run.table->rows[row]);  // one streamed output only
    streamed = row;
  }
  OutputFailure failure;
  if (FinishStreamedOutputWith(output, build_files.files, build_files.count, failure)) return true;
  // Index 0 is the streamed file and the build files follow it, so an index of 2 means
  // build_files.files[1].
  const char* path = failure.index == 0 ? RunFilePath(run, streamed) : build_files.files[failure.index - 1].path;
  return PrintRefusal(RunFileWriteFailure(run, path, failure));
}
