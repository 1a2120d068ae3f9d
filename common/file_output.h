#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One file that a run replaces whole.
struct OutputFile {
  const char* path;
  const uint8_t* data;
  size_t size;
  // A file that already holds exactly these bytes is left as it is, its time
  // stamp too (a generated header or dependency file: make then sees nothing
  // new and rebuilds nothing that depends on it).
  bool keep_if_unchanged = false;
};

enum class OutputStep { kCreate, kWrite, kSync, kClose, kRename, kSyncFolder };

struct OutputFailure {
  size_t index = 0;  // which of the files
  OutputStep step = OutputStep::kCreate;
  int error = 0;     // errno
};

// The most outputs one run replaces: SampleBank's two ROM images, a preview
// for each of the chip's 127 phrases, its symbols and dependency files, and
// some room. Each costs a few dozen bytes of stack in each call; staging
// keeps one temporary file open at a time, and a folder stays open (locked)
// once however many outputs it receives.
constexpr size_t kMaxOutputFiles = 136;

// Makes this run take its turn with every other run that writes into the
// folders of these outputs: an exclusive flock on each folder, taken in order
// of device and inode so that two runs never wait on each other, and held
// until the process ends. A run that reads files it will rewrite calls this
// before it reads them; ReplaceFiles takes any lock not yet held. A run that
// waits more than a second says so once on standard error. A folder that
// can't be opened or locked (a file system without locks) is passed over.
void LockOutputs(const char* const* paths, size_t count);

// Replaces every file or none: each is written to a temporary file beside its
// target (every write, the fsync and the close checked) and only when all of
// them are written are they renamed over their targets, in the order given;
// then each folder that received a file is fsynced, once. An output that is a
// symbolic link stays one: the file at the end of its chain is replaced. A
// replaced file keeps its permission bits; a new one gets 0666 less the
// umask. On failure the temporary files are removed, failure says which file
// and step failed, and the targets keep their content (a rename can fail only
// after the earlier ones in the list have landed; a failed folder fsync comes
// after every rename, so the outputs are complete).
bool ReplaceFiles(const OutputFile* files, size_t count, OutputFailure& failure);

// One output written piece by piece, for output too large to hold: it goes to
// a temporary file beside its target (through a buffer, every write checked)
// and replaces the target only in FinishStreamedOutput, the same way as
// ReplaceFiles, taking the folder's lock first.
constexpr size_t kStreamBufferSize = 65536;
struct StreamedOutput {
  int descriptor = -1;
  bool failed = false;
  OutputFailure failure;
  size_t buffered = 0;
  uint8_t buffer[kStreamBufferSize];
  char resolved[4096] = {};
  char temporary[4096] = {};
};

bool BeginStreamedOutput(const char* path, StreamedOutput& output, OutputFailure& failure);
// Appends bytes; after a failure it does nothing, and Finish reports it.
void WriteStreamedOutput(StreamedOutput& output, const uint8_t* data, size_t size);
bool FinishStreamedOutput(StreamedOutput& output, OutputFailure& failure);
// The same, together with files written whole: those are written to their
// temporary files after the streamed one is complete, and then all are
// renamed, the streamed one first, as ReplaceFiles does. failure.index is 0
// for the streamed output and 1 + i for files[i]. On failure every target
// keeps its content and every temporary file is removed.
bool FinishStreamedOutputWith(StreamedOutput& output, const OutputFile* files, size_t count, OutputFailure& failure);
// Removes the temporary file; the target stays as it was.
void AbandonStreamedOutput(StreamedOutput& output);

// The one line for a failed folder fsync, with the output's name and the
// reason: the outputs are complete, but the run must not count as a success.
constexpr const char* kFolderSyncFailureMessage = "Unable to sync the folder of %s to disk: %s.\n";

// A short text for a failure, such as "No such file or directory".
const char* DescribeOutputError(const OutputFailure& failure);

// The one line for a failure to replace path: "Unable to write WHATPATH:
// reason." (what is "" or a word with its space, "tile map file "), or the
// folder sync line.
std::string WriteFailureMessage(const char* path, const OutputFailure& failure, const char* what = "");
