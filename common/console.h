#pragma once

#include <string>

// Every message of the tools goes to standard output.
void PrintMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Flushes standard output and folds a failure to deliver the messages into the
// exit status: a run whose report was lost does not end with 0.
int FinishRun(int exit_status);

// Text taken from an input file, made fit to stand in a one-line message:
// each control character (a line break, say) becomes '?'.
std::string PrintableText(std::string text);

// Prints a refusal that a routine handed back; returns false, so that a
// caller can end with it.
bool PrintRefusal(const std::string& refusal);

// printf-style formatting into a string, for messages that a routine hands
// back to its caller instead of printing them itself.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
