#pragma once

// How much processor time and disk access a program gets beside the others: its nice value and its I/O
// scheduling class. A process may lower its own priority, never raise it above what it was started with.

struct TProcessPriority
{
    int Nice = 0; // 0 (normal) .. 19 (lowest)
    enum class TIoClass { AsCpu, BestEffort, Idle };
    TIoClass IoClass = TIoClass::AsCpu; // AsCpu: the kernel derives it from the nice value
    int IoLevel = 4;                    // within BestEffort: 0 (highest) .. 7 (lowest)
};

// Lowers the calling process to Priority where that is lower than it has now. Makes system calls only, so a child
// may call it between fork and exec (QProcess::setChildProcessModifier). False when the system refused a step.
bool LowerOwnPriority(const TProcessPriority& Priority);
