#pragma once

// The error-action mask that a task or shortcut writes into its command line as "/erractions:<mask>": the classes
// of errors of a backup run after which the action that ends the run (shut down, restart, ...) is not taken.

// The classes, by their bits.
constexpr int ErrActTaskNotFound = 1;  // "Task file not found"
constexpr int ErrActDestination = 2;   // "Destination not accessible"
constexpr int ErrActSource = 4;        // "Source directory not found"
constexpr int ErrActConfiguration = 8; // "Invalid task configuration"
constexpr int ErrActOther = 16;        // "Other errors during backup"

// The class of the main program's error class ErrorClass (1 task not found, 2 destination path not found, 3 source
// directory not found, 4 errors during backup, 5 aborted, 6 invalid task configuration); 0 for 0, no error.
constexpr int ErrorActionClass(int ErrorClass)
{
    switch (ErrorClass) {
    case 0:
        return 0;
    case 1:
        return ErrActTaskNotFound;
    case 2:
        return ErrActDestination;
    case 3:
        return ErrActSource;
    case 6:
        return ErrActConfiguration;
    default:
        return ErrActOther;
    }
}
