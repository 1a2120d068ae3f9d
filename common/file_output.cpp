#include "common/file_output.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "common/console.h"

namespace {

// Keeps a temporary name within the usual 255-byte limit of a name in a folder.
constexpr size_t kMaxBaseInTemporaryName = 200;
// As many links as the kernel follows in one path before it gives ELOOP.
constexpr int kMaxLinkHops = 40;
// With a poll every 5 ms this gives 1000 / 5 = 200 silent tries before the message.
constexpr long kWaitBeforeSayingSoMs = 1000;
constexpr long kLockPollMs = 5;

// A folder of this run's outputs: its descriptor, locked unless the file
// system refused, open until the process ends.
struct HeldFolder {
  dev_t device;
  ino_t inode;
  int descriptor;
};
// Filled from the front and not emptied: closing a descriptor here would give up its lock. The
// first held_count entries are valid.
HeldFolder held_folders[kMaxOutputFiles];
size_t held_count = 0;

// Gives a path that open and stat accept: "a.bin" gives ".", "/a.bin" gives "/" and "out/a.bin"
// gives "out". Without the case for slash 0, a file in the root would give an empty name.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where the output really goes: a symbolic link is followed to the end of its
// chain (a dangling one to where it points), so the link itself stays.
bool ResolveOutputPath(const char* path, std::string& resolved, int& error) {
  resolved = path;
  // The 41 rounds allow 40 links to be followed and one last look at what the fortieth points to;
  // if that is a link too, the result is ELOOP.
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat status;
    // A failing lstat counts as the end of the chain, not as an error: the output may not exist
    // yet, and any real obstacle shows when the temporary file is created.
    if (lstat(resolved.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
    char target[PATH_MAX];
    ssize_t length = readlink(resolved.c_str(), target, sizeof target - 1);
    if (length < 0) {
      error = errno;
      return false;
    }
    // readlink doesn't end the text itself, which is why one byte of target was held back above.
    target[length] = '\0';
    if (target[0] == '/' || resolved.find('/') == std::string::npos) {
      resolved = target;
    } else {
      // A relative target counts from the link's own folder, not from the current one: if
      // "out/a.bin" links to "b.bin", the next path is "out/b.bin".
      resolved = FolderOf(resolved) + "/" + target;
    }
  }
  error = ELOOP;
  return false;
}

// Compares device and inode instead of names, so "out" and "./out" are found to be one folder. The
// pointer refers into the table.
HeldFolder* FindHeldFolder(dev_t device, ino_t inode) {
  for (size_t i = 0; i < held_count; ++i) {
    if (held_folders[i].device == device && held_folders[i].inode == inode) return &held_folders[i];
  }
  return nullptr;
}

void SleepMilliseconds(long milliseconds) {
  // nanosleep takes fewer than 1000000000 nanoseconds in this field, so milliseconds must stay
  // below 1000. When a signal interrupts it, the remaining time is written back to pause and the
  // loop sleeps just that.
  timespec pause = {0, milliseconds * 1000000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// Takes the folder's lock, waiting as long as another run holds it.
void LockFolder(int descriptor, const char* output_name) {
  for (long waited = 0; waited < kWaitBeforeSayingSoMs; waited += kLockPollMs) {
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK && errno != EINTR) return;  // no locks here: go on without
    SleepMilliseconds(kLockPollMs);
  }
  // A note, not a refusal: standard error, so that what scripts read on
  // standard output stays as it is.
  PrintWarning(FormatText("Waiting for another run to finish with %s.\n", output_name));
  while (flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
  }
}

struct FolderToLock {
  dev_t device;
  ino_t inode;
  int descriptor;
  const char* output_name;
};

// Inode numbers are unique only within one device, so the device is compared first.
bool IsLockedBefore(const FolderToLock& a, const FolderToLock& b) {
  return a.device != b.device ? a.device < b.device : a.inode < b.inode;
}

// Opens the folders that aren't held yet, sorts them, then locks them. names runs parallel to
// resolved and supplies the path as the caller gave it for the waiting message.
void LockResolvedOutputs(const std::string* resolved, const char* const* names, size_t count) {
  FolderToLock folders[kMaxOutputFiles];
  size_t found = 0;
  for (size_t i = 0; i < count && i < kMaxOutputFiles; ++i) {
    std::string folder = FolderOf(resolved[i]);
    // With O_CLOEXEC a program started from this one doesn't inherit the descriptor, which would
    // otherwise keep the lock alive after this process ends.
    int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) continue;  // a folder that isn't there: the write will say so
    struct stat status;
    // A held folder must not be locked again: flock belongs to the opened descriptor, so a second
    // one in the same process would wait for the first forever. A failed fstat also sets known,
    // which drops the folder before its unset status is used.
    bool known = fstat(descriptor, &status) != 0 || FindHeldFolder(status.st_dev, status.st_ino);
    for (size_t k = 0; !known && k < found; ++k) {
      known = folders[k].device == status.st_dev && folders[k].inode == status.st_ino;
    }
    // Counts the folders found so far along with the held ones, since each of them takes a table
    // entry below.
    if (known || held_count + found >= kMaxOutputFiles) {
      close(descriptor);
      continue;
    }
    folders[found++] = {status.st_dev, status.st_ino, descriptor, names[i]};
  }
  // A fixed order, device then inode, so that two runs never wait on each other.
  for (size_t k = 1; k < found; ++k) {
    for (size_t j = k; j > 0 && IsLockedBefore(folders[j], folders[j - 1]); --j) {
      std::swap(folders[j], folders[j - 1]);
    }
  }
  for (size_t k = 0; k < found; ++k) {
    LockFolder(folders[k].descriptor, folders[k].output_name);
    // Recorded even if the lock was refused, so later calls don't try again and the folder fsync
    // can reuse the descriptor.
    held_folders[held_count++] = {folders[k].device, folders[k].inode, folders[k].descriptor};
  }
}

mode_t ModeForNewFile() {
  // The umask can be read only by setting it, so it is 0 for a moment and then put back. A mask of
  // 022 gives 0666 & ~022 = 0644.
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The pattern for mkostemp: "out/rom.bin" gives "out/.rom.bin.XXXXXX". It must be in the target's
// folder, because rename can't cross file systems. The longest name is 1 + 200 + 7 = 208 bytes.
std::string TemporaryPattern(const std::string& path) {
  std::string base = BaseOf(path);
  if (base.size() > kMaxBaseInTemporaryName) base.resize(kMaxBaseInTemporaryName);
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  return folder + "." + base + ".XXXXXX";
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. Size 0
// succeeds without a call.
bool WriteAll(int descriptor, const uint8_t* data, size_t size, int& error) {
  while (size > 0) {
    ssize_t written = write(descriptor, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    // No progress and no errno: reported as EIO, since trying again could loop forever.
    if (written == 0) {
      error = EIO;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Creates the temporary file beside the target, with the target's
// permission bits (or a new file's).
int CreateTemporary(const std::string& target_path, std::string& temporary, int& error) {
  mode_t mode;
  struct stat target;
  if (stat(target_path.c_str(), &target) == 0) {
    // Caught here because the rename would fail only after all the data had been written.
    if (S_ISDIR(target.st_mode)) {
      error = EISDIR;
      return -1;
    }
    mode = target.st_mode & 07777;
  } else {
    mode = ModeForNewFile();
  }
  temporary = TemporaryPattern(target_path);
  int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) {
    error = errno;
    temporary.clear();
    return -1;
  }
  // mkostemp creates the file with mode 0600, and fchmod, unlike open, doesn't apply the umask, so
  // the mode has to be complete already.
  if (fchmod(descriptor, mode) != 0) {
    error = errno;
    close(descriptor);
    return -1;
  }
  return descriptor;
}

// Makes a written temporary file durable and closes it.
bool SyncAndClose(int descriptor, OutputStep& step, int& error) {
  step = OutputStep::kSync;
  if (fsync(descriptor) != 0) {
    error = errno;
    close(descriptor);
    return false;
  }
  step = OutputStep::kClose;
  if (close(descriptor) != 0) {
    error = errno;
    return false;
  }
  return true;
}

// Writes one file's bytes to a new temporary file beside its target.
bool StageFile(const OutputFile& file, const std::string& target_path, std::string& temporary,
               OutputStep& step, int& error) {
  step = OutputStep::kCreate;
  int descriptor = CreateTemporary(target_path, temporary, error);
  if (descriptor < 0) return false;
  step = OutputStep::kWrite;
  if (!WriteAll(descriptor, file.data, file.size, error)) {
    close(descriptor);
    return false;
  }
  return SyncAndClose(descriptor, step, error);
}

void RemoveTemporaries(std::string* temporaries, size_t from, size_t count) {
  for (size_t i = from; i < count; ++i) {
    // An empty name means that no file was created, or that the output was kept.
    if (!temporaries[i].empty()) unlink(temporaries[i].c_str());
  }
}

// fsyncs the folder of every renamed file once, so that the renames survive
// a power cut. failed_index: the first output whose folder failed.
bool SyncOutputFolders(const std::string* resolved, size_t count, size_t& failed_index, int& error) {
  dev_t synced_devices[kMaxOutputFiles];
  ino_t synced_inodes[kMaxOutputFiles];
  size_t synced = 0;
  for (size_t i = 0; i < count; ++i) {
    std::string folder = FolderOf(resolved[i]);
    struct stat status;
    if (stat(folder.c_str(), &status) != 0) {
      failed_index = i;
      error = errno;
      return false;
    }
    bool done = false;
    for (size_t k = 0; k < synced && !done; ++k) {
      done = synced_devices[k] == status.st_dev && synced_inodes[k] == status.st_ino;
    }
    if (done) continue;
    // A held folder is synced through its locked descriptor, which must stay open; one that isn't
    // held is opened just for this and closed again.
    const HeldFolder* held = FindHeldFolder(status.st_dev, status.st_ino);
    int descriptor = held ? held->descriptor : open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int result = descriptor < 0 ? -1 : fsync(descriptor);
    // Saved before close, which may change errno. If open failed, this is its error.
    int sync_error = errno;
    if (descriptor >= 0 && !held) close(descriptor);
    if (result != 0) {
      failed_index = i;
      error = sync_error;
      return false;
    }
    synced_devices[synced] = status.st_dev;
    synced_inodes[synced] = status.st_ino;
    ++synced;
  }
  return true;
}

// Whether the file at path holds exactly size bytes, these.
bool HoldsSameBytes(const std::string& path, const uint8_t* data, size_t size) {
  // Non-blocking, so that a FIFO in the output's place is not waited on.
  int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return false;
  struct stat status;
  // The size check settles most differences without reading. It also lets the loop stop at size
  // bytes, with no need to look for more.
  bool same = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && static_cast<uint64_t>(status.st_size) == size;
  uint8_t chunk[4096];
  size_t done = 0;
  while (same && done < size) {
    size_t want = size - done < sizeof chunk ? size - done : sizeof chunk;
    ssize_t got = read(descriptor, chunk, want);
    if (got < 0 && errno == EINTR) continue;
    // got is 0 if the file shrank after fstat; that counts as different and ends the loop.
    same = got > 0 && std::memcmp(chunk, data + done, static_cast<size_t>(got)) == 0;
    if (same) done += static_cast<size_t>(got);
  }
  close(descriptor);
  return same;
}

// Where each output really goes; failure.index counts from first_index.
bool ResolveOutputs(const OutputFile* files, size_t count, std::string* resolved, size_t first_index,
                    OutputFailure& failure) {
  for (size_t i = 0; i < count; ++i) {
    int error = 0;
    // An empty path would pass ResolveOutputPath, whose lstat failure counts as success, so it is
    // refused here.
    if (files[i].path[0] == '\0') {
      failure = {first_index + i, OutputStep::kCreate, ENOENT};
      return false;
    }
    if (!ResolveOutputPath(files[i].path, resolved[i], error)) {
      failure = {first_index + i, OutputStep::kCreate, error};
      return false;
    }
  }
  return true;
}

// Writes each file to its temporary file, except one kept because it is
// unchanged (its temporary name stays empty). On failure removes them all.
bool StageFiles(const OutputFile* files, size_t count, const std::string* resolved, std::string* temporaries,
                size_t first_index, OutputFailure& failure) {
  for (size_t i = 0; i < count; ++i) {
    if (files[i].keep_if_unchanged && HoldsSameBytes(resolved[i], files[i].data, files[i].size)) continue;
    OutputStep step;
    int error = 0;
    if (!StageFile(files[i], resolved[i], temporaries[i], step, error)) {
      failure = {first_index + i, step, error};
      // Includes file i itself, whose temporary file may exist although staging failed.
      RemoveTemporaries(temporaries, 0, i + 1);
      return false;
    }
  }
  return true;
}

bool RenameStaged(std::string* temporaries, const std::string* resolved, size_t count, size_t first_index,
                  OutputFailure& failure) {
  for (size_t i = 0; i < count; ++i) {
    if (temporaries[i].empty()) continue;  // kept as it was
    if (rename(temporaries[i].c_str(), resolved[i].c_str()) != 0) {
      failure = {first_index + i, OutputStep::kRename, errno};
      // Starts at i: the earlier temporary files have already become their targets.
      RemoveTemporaries(temporaries, i, count);
      return false;
    }
  }
  return true;
}

}  // namespace

void LockOutputs(const char* const* paths, size_t count) {
  std::string resolved[kMaxOutputFiles];
  if (count > kMaxOutputFiles) count = kMaxOutputFiles;
  for (size_t i = 0; i < count; ++i) {
    int error = 0;
    // There is no way to report an error from here, so the path is used as given and its folder is
    // still locked; ReplaceFiles meets the same path again and reports it.
    if (!ResolveOutputPath(paths[i], resolved[i], error)) resolved[i] = paths[i];
  }
  LockResolvedOutputs(resolved, paths, count);
}

bool ReplaceFiles(const OutputFile* files, size_t count, OutputFailure& failure) {
  if (count > kMaxOutputFiles) {
    failure = {0, OutputStep::kCreate, EINVAL};
    return false;
  }
  std::string resolved[kMaxOutputFiles];
  if (!ResolveOutputs(files, count, resolved, 0, failure)) return false;
  const char* names[kMaxOutputFiles];
  for (size_t i = 0; i < count; ++i) names[i] = files[i].path;
  LockResolvedOutputs(resolved, names, count);
  std::string temporaries[kMaxOutputFiles];
  // The comparison with existing content happens in here, after the locks, so another run that
  // honours them can't change a file between the comparison and the rename.
  if (!StageFiles(files, count, resolved, temporaries, 0, failure)) return false;
  if (!RenameStaged(temporaries, resolved, count, 0, failure)) return false;
  size_t failed_index = 0;
  int error = 0;
  if (!SyncOutputFolders(resolved, count, failed_index, error)) {
    failure = {failed_index, OutputStep::kSyncFolder, error};
    return false;
  }
  return true;
}

bool BeginStreamedOutput(const char* path, StreamedOutput& output, OutputFailure& failure) {
  output.failed = false;
  output.buffered = 0;
  std::string resolved;
  int error = 0;
  if (path[0] == '\0') error = ENOENT;
  if (error == 0 && !ResolveOutputPath(path, resolved, error)) resolved.clear();
  // The array needs a byte for the end of the text, so 4095 characters is the longest path that
  // fits.
  if (error == 0 && resolved.size() >= sizeof output.resolved) error = ENAMETOOLONG;
  if (error != 0) {
    failure = {0, OutputStep::kCreate, error};
    return false;
  }
  LockResolvedOutputs(&resolved, &path, 1);
  std::string temporary;
  output.descriptor = CreateTemporary(resolved, temporary, error);
  if (output.descriptor < 0) {
    if (!temporary.empty()) unlink(temporary.c_str());
    failure = {0, OutputStep::kCreate, error};
    return false;
  }
  std::strcpy(output.resolved, resolved.c_str());
  std::strcpy(output.temporary, temporary.c_str());
  return true;
}

namespace {

// Records the first write failure and keeps it. The buffer is emptied even then, so its bytes are
// dropped and not tried again.
void FlushStreamBuffer(StreamedOutput& output) {
  int error = 0;
  if (!output.failed && output.buffered > 0 && !WriteAll(output.descriptor, output.buffer, output.buffered, error)) {
    output.failed = true;
    output.failure = {0, OutputStep::kWrite, error};
  }
  output.buffered = 0;
}

}  // namespace

void WriteStreamedOutput(StreamedOutput& output, const uint8_t* data, size_t size) {
  while (size > 0 && !output.failed) {
    // room is at least 1 here, because a full buffer is flushed at once. With 65000 bytes buffered
    // and 1000 more, 536 fill it and are flushed, and the other 464 start the next one.
    size_t room = kStreamBufferSize - output.buffered;
    size_t take = size < room ? size : room;
    std::memcpy(output.buffer + output.buffered, data, take);
    output.buffered += take;
    data += take;
    size -= take;
    if (output.buffered == kStreamBufferSize) FlushStreamBuffer(output);
  }
}

bool FinishStreamedOutput(StreamedOutput& output, OutputFailure& failure) {
  return FinishStreamedOutputWith(output, nullptr, 0, failure);
}

bool FinishStreamedOutputWith(StreamedOutput& output, const OutputFile* files, size_t count, OutputFailure& failure) {
  FlushStreamBuffer(output);
  if (output.failed) {
    failure = output.failure;
    AbandonStreamedOutput(output);
    return false;
  }
  // The streamed output's own folder is locked already; slot 0 is its own.
  std::string resolved[kMaxOutputFiles];
  if (count + 1 > kMaxOutputFiles) {
    failure = {1, OutputStep::kCreate, EINVAL};
    AbandonStreamedOutput(output);
    return false;
  }
  resolved[0] = output.resolved;
  if (!ResolveOutputs(files, count, resolved + 1, 1, failure)) {
    AbandonStreamedOutput(output);
    return false;
  }
  const char* names[kMaxOutputFiles] = {};
  for (size_t i = 0; i < count; ++i) names[i] = files[i].path;
  LockResolvedOutputs(resolved + 1, names, count);
  OutputStep step;
  int error = 0;
  bool closed = SyncAndClose(output.descriptor, step, error);
  // SyncAndClose has closed it even if it failed; -1 keeps AbandonStreamedOutput from closing that
  // number a second time.
  output.descriptor = -1;
  if (!closed) {
    failure = {0, step, error};
    AbandonStreamedOutput(output);
    return false;
  }
  std::string temporaries[kMaxOutputFiles];
  temporaries[0] = output.temporary;
  output.temporary[0] = '\0';  // from here on removed with the others
  // Slot 0 holds the streamed output, so the arrays are passed from slot 1 and indexes count from
  // 1. StageFiles cleans up just its own slots on failure, hence the unlink of slot 0 here.
  if (!StageFiles(files, count, resolved + 1, temporaries + 1, 1, failure)) {
    unlink(temporaries[0].c_str());
    return false;
  }
  if (!RenameStaged(temporaries, resolved, count + 1, 0, failure)) return false;
  size_t failed_index = 0;
  if (!SyncOutputFolders(resolved, count + 1, failed_index, error)) {
    failure = {failed_index, OutputStep::kSyncFolder, error};
    return false;
  }
  return true;
}

// Clears both fields after use, so a second call does nothing.
void AbandonStreamedOutput(StreamedOutput& output) {
  if (output.descriptor >= 0) close(output.descriptor);
  output.descriptor = -1;
  if (output.temporary[0] != '\0') unlink(output.temporary);
  output.temporary[0] = '\0';
}

// The text belongs to strerror and a later call may overwrite it, so use or copy it at once.
const char* DescribeOutputError(const OutputFailure& failure) {
  return std::strerror(failure.error);
}

std::string WriteFailureMessage(const char* path, const OutputFailure& failure, const char* what) {
  if (failure.step == OutputStep::kSyncFolder) return FormatText(kFolderSyncFailureMessage, path, DescribeOutputError(failure));
  return FormatText("Unable to write %s%s: %s.\n", what, path, DescribeOutputError(failure));
}
