#pragma once

#include <cstddef>
#include <memory>
#include <new>

// A workspace: one block of fresh zeroed pages that its owner holds for a
// run, so that sizing it for the largest input costs nothing until it is
// touched (the pages a small input never touches are never backed), and so
// that no routine keeps work memory of its own between calls. Blocks of 2 MiB
// or more start at a 2 MiB boundary, where huge pages can back them.

// nullptr when the system gives no memory.
void* MapZeroedPages(size_t bytes);
void UnmapZeroedPages(void* start, size_t bytes);

template <class Workspace>
struct WorkspaceRelease {
  void operator()(Workspace* workspace) const {
    workspace->~Workspace();
    UnmapZeroedPages(workspace, sizeof(Workspace));
  }
};
template <class Workspace>
using WorkspacePointer = std::unique_ptr<Workspace, WorkspaceRelease<Workspace>>;

// A block of bytes sized at run time, on fresh pages; nullptr when the
// system gives no memory.
struct PagesBlockRelease {
  size_t bytes = 0;
  void operator()(unsigned char* start) const { UnmapZeroedPages(start, bytes); }
};
using PagesBlock = std::unique_ptr<unsigned char[], PagesBlockRelease>;
inline PagesBlock MakePagesBlock(size_t bytes) {
  return PagesBlock(static_cast<unsigned char*>(MapZeroedPages(bytes)), PagesBlockRelease{bytes});
}

// A Workspace on fresh pages: its members start as zeros (or as their
// initialisers say, which touches only their pages). nullptr when the
// system gives no memory.
template <class Workspace>
WorkspacePointer<Workspace> MakeWorkspace() {
  void* memory = MapZeroedPages(sizeof(Workspace));
  if (memory == nullptr) return nullptr;
  return WorkspacePointer<Workspace>(new (memory) Workspace);
}
