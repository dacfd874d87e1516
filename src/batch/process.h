// What the whole process of a batch runner shares: interrupts, memory that
// runs out, the one temporary file an abrupt end removes, and the lines it
// says about them.
#pragma once

#include "common/files.h"

#include <atomic>
#include <string>

// The first SIGINT or SIGTERM sets interruptedBy: no new roll starts, the
// rolls in flight end and are reported. A second one ends the process at
// once, removing an unfinished faces file that no checkpoint will resume.
// Besides, a file grown past the size limit is a write error (not a
// signal), and memory that runs out ends the process with one line
// naming `runner`, status 1, and the same removal.
extern std::atomic<int> interruptedBy;
void catchInterrupts(const char* runner);

// Only while the rolls are made does a first SIGINT or SIGTERM stop the
// run as above; before the first roll and after the last (a faces pipe
// that waits for its reader, the report, the plot) there is nothing to
// stop, and it ends the process at once, as a second one does.
void rollingUnderway(bool underway);
// Begins `file` in place of `path` (AtomicFile::begin) and keeps its
// temporary file's name for an interrupt that ends the process to remove;
// up to four side by side. forgetTemporary() once they all have their
// names or are gone.
bool beginTemporary(AtomicFile& file, const std::string& path, std::string* error);
void forgetTemporary();
// The checkpoint's lock file `path`, held by this run, which an interrupt
// that ends the process or memory that runs out removes too; an empty
// `path` once the run has given it up.
void removeLockAtAbruptEnd(const std::string& path);
// writeFileAtomically, with its temporary file kept for such an interrupt
// to remove: for the checkpoint and the report.
bool writeRunFile(const std::string& path, const std::string& text, std::string* error);
// One line on stderr: the file system of `path` cannot lock files (`error`
// says why), so the run goes on without keeping others from the file.
void warnUnlocked(const std::string& path, int error);
