#pragma once

#include <string>

// What a run tells its user, and where it goes. The rule:
// - Standard output holds what a run reports: its banner and results (the
//   Next Offset, what a cut made) and its refusal, the one line that names
//   the problem and the file. A refused run ends with exit status 1
//   (FinishRun(1)) and leaves every file as it was. Scripts read the results
//   here, and have always read the refusals here too.
// - Standard error holds what changes neither: a warning that an argument is
//   read other than it may have been meant (the run goes on just as it would
//   without the warning), a note that the run waits for another's lock, and
//   a fault of the program itself, which aborts. A script that captures
//   standard output so sees the same bytes whether a warning was given or not.
// A routine that checks something answers true when it passes; otherwise it
// hands its one-line refusal, ending in a line break, back to its caller in
// its out-parameter refusal, or, in a program's main, prints it and answers
// false (PrintRefusal). A warning is printed where it is found.

// A line (or lines) of what a run reports, on standard output.
void PrintMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints a refusal that a routine handed back, on standard output; returns
// false, so that a caller can end with it.
bool PrintRefusal(const std::string& refusal);

// A main's end after a refusal: prints it and returns FinishRun(1).
int RefuseRun(const std::string& refusal);

// Writes a warning or note, a whole line, to standard error (nothing for "").
void PrintWarning(const std::string& warning);

// A fault of the program, not of its input (a row of its file table without
// bytes): the line on standard error, then abort, before any file is touched.
[[noreturn]] void StopForFault(const std::string& fault);

// Flushes standard output and folds a failure to deliver the messages into the
// exit status: a run whose report was lost does not end with 0.
int FinishRun(int exit_status);

// Text taken from an input file, made fit to stand in a one-line message:
// each control character (a line break, say) becomes '?'.
std::string PrintableText(std::string text);

// printf-style formatting into a string, for messages that a routine hands
// back to its caller instead of printing them itself.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
