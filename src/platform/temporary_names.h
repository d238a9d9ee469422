// The names of the target writers' temporary files, which say who made them, so that a
// writer can tell the leftovers of a process that was killed from a file still being
// written, and the folders this process has looked through for such leftovers. The same on
// every OS; the host name, the process id and whether a process is gone come from
// os_calls.h. For this layer's own files only.
#pragma once

#include <string>
#include <string_view>

namespace tavelin::platform {

// A fresh name ".tavelin-<host>-<pid>-<n>.tmp": this host's name with every byte outside
// [A-Za-z0-9.-] written as "_XX" (its hexadecimal value), so that the name is safe in any
// folder and no two host names give the same text; this process's id (with a "w" in front
// on Windows, whose ids are not those of a POSIX system on the same host); and a number
// this process has not used. ASCII alone.
std::string TemporaryFileName();

// Whether `name` is such a name made on this host, for this OS, by a process that no longer
// runs: a file nobody will ever finish or remove. A process that runs, or that this one
// may not ask about, keeps its files.
bool IsLeftoverName(std::string_view name);

// Whether `name` is such a name made by this process: the content of a target it is
// writing now.
bool IsOwnTemporaryName(std::string_view name);

// Whether this process has yet to look for leftovers in the folder of this identity (what
// the OS says makes a folder that one); from this call on it has. So a batch of writes into
// one folder lists it once. A process that has swept more folders than it keeps in mind
// (a few thousand) forgets them all and starts over, so that its memory stays bounded.
// Safe from any thread.
bool FirstSweepOf(const std::string& folder);

// Forgets the folders swept so far, so that a test can sweep one again (nothing else
// calls it: a folder made where one was removed may take that one's identity, and is then
// swept by the next process only, as is a leftover that appears after a sweep).
void ForgetSweptFolders();

}  // namespace tavelin::platform
