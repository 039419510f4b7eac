#pragma once
// How dln7w ends, for the shell and the scripts that run it (the manual page lists them).

namespace dln7w::cli {

enum ExitStatus : int {
    ExitSuccess = 0,
    // The job ran and its verdict is no: a frame that did not leave the port, a load test that
    // did not hold, a defect found, a check stopped before its end.
    ExitFailedVerdict = 1,
    // The command line is wrong, or the command needs an answer and standard input is no
    // terminal.
    ExitUsage = 2,
    ExitPortUnavailable = 3,  // the port does not open: missing, refused or busy
    ExitLinkLost = 4,         // the port went away during the job
    ExitReportNotSaved = 5,   // the job ended, but its report could not be written
    // 128 + N: ended by signal N (130 for Ctrl+C, 143 for SIGTERM); 141 when standard output
    // was closed (a pipe whose reader left).
    ExitSignalBase = 128,
    ExitInterrupted = 130,
    ExitOutputClosed = 141,
};

}  // namespace dln7w::cli
