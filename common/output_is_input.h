#pragma once

#include <cstddef>
#include <string>

// A run must not write over a file it reads: a picture turned into palette
// bytes, or a map overwritten by its own tile codes, is lost. The files a run
// names are compared as the system knows them, by device and inode, so a
// second name, a symbolic link or a hard link to the same file counts too.

enum class FileRole {
  kInput,      // only read
  kOutput,     // only written
  kRewritten,  // read and written back by design (the graphics ROM images that Kelvane and SceneCut update)
};

struct RunFile {
  const char* word;  // the argument's name in the usage ("Outfile", "Rom1") or what the file is ("tile file")
  const char* path;  // "" for an argument left empty: no file
  FileRole role;
};

// True when no output (kOutput or kRewritten) is the same file as an input
// (kInput or kRewritten) named apart from it; two kRewritten files may be the
// same. Otherwise false with the refusal: "Outfile m.tmx is the same file as
// Infile m.tmx; an output must not overwrite an input." A file that doesn't
// exist (yet) is no input's file.
bool CheckNoOutputIsAnInput(const RunFile* files, size_t count, std::string& refusal);
