// What keeps a plughost run truthful when it is stopped or its plug-in
// crashes: Ctrl+C (and the console closing) ends the run with exit 130 once
// the output being written, if any, is whole or gone, saying what was not
// done; a fault inside the plug-in (access violation, stack overflow,
// division by zero, illegal instruction, ...) is reported as the plug-in's
// failure with exit 3, and in the folder form the pictures after the one
// that crashed go on in a fresh plughost process, since the crashed one's
// memory can no longer be trusted.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// Where the run stands, updated as it goes; read by the interrupt and crash
// reports.
struct RunTally {
    int written = 0, skipped = 0, failed = 0;
    int status = 0;          // the exit status so far
    size_t pictures = 0;     // the pictures this process takes
};
extern RunTally g_tally;

// Installs the console's interrupt handler and the crash filter. A caller
// that cannot reach the console (Wine hands a program no Ctrl+C of a shell)
// names a `stopFile` instead: once it exists, the run stops as on Ctrl+C.
void StartRunGuard(bool folderForm, const char* stopFile);
// Ends the guard's thread before the process ends: Wine may fault tearing
// down a process while another of its threads waits in the server.
void StopRunGuard();

// Records each picture's outcome in FILE, one line each ("INDEX written",
// "INDEX skipped", "INDEX failed STATUS", and "interrupted"), so that a
// caller counts outcomes without reading the names in plughost's messages.
// False when FILE cannot be opened.
bool RecordOutcomesIn(const char* path);
void RecordOutcome(size_t index, const char* outcome, int status = 0);

// The picture in work (its index in the run's list and its names); the
// one-file form passes index 0. In the folder form the plug-in's thread
// names the picture it works on, and the thread that writes the results
// names the one it writes, holding off interrupts from there until that
// write is recorded.
void GuardPicture(size_t index, const std::string& input, const std::string& output);
void GuardWriting(size_t index, const std::string& input, const std::string& output);
// Around taking the next picture and naming it (GuardPicture), `shared`
// when it comes from a counter that the processes of one run share: a
// crash report sees the picture before or the one taken, never one taken
// but not yet named.
void GuardBeginClaim(bool shared);
void GuardEndClaim();
// Around the plug-in's own calls: a fault there is the plug-in's failure.
void GuardInPlugin(bool inside);
// An output's temporary file, from its creation until it is moved into
// place or removed, holds off an interrupt, so that none is left behind
// and every output there is whole; in the folder form an output moved into
// place is counted and recorded there and then. These two hold it off
// around the other counts and records.
void GuardBeginWrite();
void GuardEndWrite();
// The one-file form's output has been written: an interrupt now lets the
// run end as it would.
void GuardFinished();

// The folder form: the command line of a fresh plughost for the pictures
// after a crash, to which " --resume NEXT,WRITTEN,SKIPPED,FAILED,STATUS" is
// added (NEXT: the picture to go on at; with claimed pictures, the one to
// take before claiming more, or one past every list). Empty: no fresh
// process.
void GuardRestartWith(const std::wstring& commandLine);

// Called first when a crash is reported, with the thread that faulted: the
// series form has the results it handed to its writer threads written
// before the process ends or a fresh one goes on.
void GuardSettleBeforeCrashReport(void (*settle)(DWORD crashedThread));

// One argument quoted as the command line is split again.
std::wstring QuotedArgument(const std::wstring& argument);
