// The new content of a target file, put in the old one's place whole by Commit().
//
// Open() also removes other processes' leftovers: the first Open() of a process into a
// folder deletes from it the temporary files of target writers of this host that no writer
// can still commit, named ".tavelin-<host>-<pid>-<n>.tmp" (temporary_names.h) by a process
// that no longer runs. Only regular files of the caller's go, never a link or another user's
// file. POSIX: also only a file unchanged for a minute on which the sweep can take the write
// lock (F_OFD_SETLK) that every writer holds on its file from before its first byte until the
// name is gone; so a live writer in any PID namespace, or on another machine where the file
// system passes such locks on, is never touched, and the minute covers the instant between
// creating a file and locking it. Windows: a writer's file is open without delete sharing,
// which the sweep needs, so only a file it can open so goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/files.h"

namespace tavelin::platform {

// The content is written where nobody sees it and put in the target's place in one step by
// Commit(). Until then the target is as it was; abandoning the writer (a failure, or the
// process's end at any moment) leaves the folder as it was, but for the moments below.
//
//   - The content has no name while it is written: an unnamed file in the target's folder
//     (POSIX O_TMPFILE), or a file marked for deletion on close (Windows), named only at
//     Commit(). Where the file system refuses that, a temporary file in the folder that only
//     its owner may open, removed on every failure.
//   - The target is the file the path names: a symbolic link is followed to the file it
//     points to (or would create), and the link stays. POSIX: in a folder that is sticky
//     and world-writable (/tmp), only a link of the caller's (effective user) or of the
//     folder's owner is followed; another's is refused (EACCES), as the kernel's
//     protected_symlinks rule refuses it. This writer applies that rule, whatever the
//     kernel's setting, to the links at the end of the path, which it reads itself; links
//     among the folders on the way the kernel follows, by its own fs.protected_symlinks.
//     Windows: the system itself decides at the open whether a reparse point may be followed.
//   - An existing target must be a file the caller could open for writing; a folder, a
//     device, a read-only file or one in a folder the caller may not write is refused.
//   - A replaced file keeps its permissions, and its owner and group where the process may
//     set them (POSIX), or its access list, owner and group where the process may set them,
//     attributes and creation time (Windows: copied onto the new file, which then replaces
//     the old one in one rename: by handle with POSIX semantics where the system has them,
//     Windows 10 1607 and later on NTFS, which replaces a file another program holds open
//     with delete sharing; else MoveFileExW with MOVEFILE_REPLACE_EXISTING, which refuses
//     it). A new target gets what any new file in its folder gets.
//   - A replaced file's new content reaches the disk before it takes the old file's place,
//     and (POSIX) so does the folder afterwards: a power loss leaves the old file or the new.
//     A new target is not flushed.
// Replacing a file gives the path a new file: other hard links keep the old content.
//
// The moments in which a process's end leaves a file behind, under a temporary name for the
// leftover rule above: the named temporary file while it is written (a file system without
// unnamed files: FAT, exFAT, SMB shares, many FUSE and NFS mounts); POSIX, the unnamed file's
// moment under a temporary name between its link and the rename over a replaced target;
// Windows, the file from its creation to its deletion mark, and from clearing the mark to the
// rename. Such a file stays until a process of this host that has not written into that
// folder yet writes there, and (POSIX) a minute has passed since it last changed; on a file
// system that takes no such locks it stays until removed by hand. Where locks stay within
// each machine, a writer on another machine of this host name whose file has not changed for
// a minute can be taken for gone; on Windows, a folder shared by two systems of one host name
// (or two Wine prefixes of one machine, whose process ids are their own) can take a writer's
// file for a leftover in the moment between closing it and renaming it. A writer whose file
// was taken fails in Commit() with its target as it was.
//
// A write past the process's file-size limit fails with EFBIG (SIGXFSZ is held off during each
// write) rather than ending the process; nothing holds off SIGKILL or a power cut.
class TargetWriter {
 public:
  struct Options {
    // The open fails if the target is this file (by any name).
    const FileIdentity* notOver = nullptr;
    // POSIX: the new file may be read and written by its owner alone (mode 0600), whatever
    // the replaced file allowed. Windows keeps the folder's ACL.
    bool ownerOnly = false;
    // Write under a named temporary file, as where the file system has no unnamed files
    // (tests take that road on purpose).
    bool namedOnly = false;
  };

  TargetWriter();
  TargetWriter(TargetWriter&& other) noexcept;
  TargetWriter& operator=(TargetWriter&& other) noexcept;
  TargetWriter(const TargetWriter&) = delete;
  TargetWriter& operator=(const TargetWriter&) = delete;
  ~TargetWriter();

  // Prepares the new content of the target, sweeping the target's folder (above) once it is
  // reached. Returns a writer that is not open (see LastError()) when the target cannot be
  // written as described.
  static TargetWriter Open(std::u16string_view targetPath, const Options& options);

  bool IsOpen() const;

  // Writes all of `data` at the current position (File::Write). False if this or any earlier
  // write or seek failed; a failed writer stays failed and its Commit() fails.
  bool Write(const void* data, uint32_t size);

  // Moves the position to `offset` bytes from the start of the new content.
  bool Seek(uint64_t offset);

  // Sets aside room for `size` bytes of new content before it is written, where the file
  // system can (File::Reserve). A hint: false when it was not done, and the writes then
  // succeed or fail on their own.
  bool Reserve(uint64_t size);

  // Puts the new content in the target's place. False, with the target as it was and
  // nothing left behind, if a write or any step of the replacement failed.
  bool Commit();

 private:
  struct State;  // what each OS needs to put the file in place
  struct StateDeleter {
    void operator()(State* state) const;  // where State is complete: in the OS's file
  };
  using StatePointer = std::unique_ptr<State, StateDeleter>;
  TargetWriter(StatePointer state, File file);
  // Declared first, so it goes last: the file is closed before its name is cleaned up.
  StatePointer state_;
  File file_;
  bool writesFailed_ = false;
};

}  // namespace tavelin::platform
