/*
 * process.h - the library's link to other programs: command output captured into a file of
 * the tool root's trace folder, child processes started with or without that redirection,
 * and two file primitives (the kind of a path, removal with retries).
 *
 * Every program the checks start runs in the process form, never through the command
 * interpreter, with a command line of vxg_makProcCmd; the system's own programs (ping,
 * netsh) by their full path in the system folder (vxg_opnSysComTmpFile).
 *
 * A capture file is basePath\trace\<name>, name being the capturing step's own function
 * name. Call order: vxg_opnSComTmpFileEx; on 0 read the stream, then vxg_cloSComTmpFile with
 * the same name. After a non-zero open result there is no stream and nothing to close.
 */
#ifndef VX_PROCESS_H
#define VX_PROCESS_H

#include <stdio.h>

#include <string>

#include "vx/vxcommon.h"

/* How a capture runs its command. */
enum VxCaptureForm {
    VX_CAPTURE_SHELL = 0,   /* through the command interpreter (vxg_runSysCom) */
    VX_CAPTURE_PROCESS = 1  /* as a child process, no interpreter (vxl_runProc_WIN) */
};

/* Attempts and pause of vxg_delFileRetry: about 10 seconds for a file that stays. */
enum { VX_DELETE_ATTEMPTS = 100, VX_DELETE_PAUSE_MS = 100 };

/* Longest wait on a running child before the next look (the wait ends with the child). */
enum { VX_CHILD_POLL_MS = 100 };

/* 3 regular file, 4 folder, 5 anything else that exists, -9989 nothing there (or the path
 * cannot be examined). */
int vxg_getFileType(const char *path);

/* Removes a regular file, up to VX_DELETE_ATTEMPTS attempts each followed by a pause, and
 * stops as soon as the path is no regular file. Reports nothing: callers look afterwards. */
void vxg_delFileRetry(const char *path);

/* basePath\trace\<name><suffix> into a new allocation the caller frees; NULL when the frame
 * has no tool root, name is NULL or memory is short. */
char *vxl_makTraceFilePath(const char *name, const char *suffix);

/* Clears what a former run left at path before the file is made anew: a regular file there is
 * traced with leftover, removed by vxg_delFileRetry, then traced with stuck when it stays or
 * with cleared when it is gone; all under funcName, leftover and stuck followed by the path
 * in brackets. 1 no regular file is left at path; 0 it stays. */
int vxl_clrLeftFile(const char *path, const char *funcName, const char *leftover,
                    const char *stuck, const char *cleared);

/* Room of a process-form command line, terminator included: at most 4095 bytes of text. */
enum { VX_PROC_CMD_SIZE = 4096 };

/* Room of the longest command line the system starts: 32767 characters, terminator included. */
enum { VX_PROC_LONG_CMD_SIZE = 32767 };

/* A process-form command line and the copy of it that the trace shows, both made from the
 * words by vxg_makProcCmd: no line is ever split again to find what it holds. */
struct VxProcCmd {
    std::string line;    /* what runs */
    std::string traced;  /* the line without the word after each "-c" (an SNMP community) */
    bool hidden = false; /* the line has a "-c" option, whose value traced leaves out */
};

/* Flags of vxg_makProcCmd. */
enum {
    VX_PROC_QUOTE_ALL = 1, /* every argument in double quotes, as the driver passes its log */
    VX_PROC_LONG_LINE = 2  /* up to VX_PROC_LONG_CMD_SIZE - 1 bytes instead of 4095 */
};

/* Builds the command line of a program started in the process form: the program path in
 * double quotes, then each word of args (a list ended by NULL; NULL for none) as exactly one
 * argument by the Windows command-line rules (vxp_quoteArg: a word without blank, tab or
 * double quote, such as "-a", comes out unchanged, an empty word as ""). Refused, so that
 * nothing starts: a program path holding a double quote (it would end the program word early
 * and let the rest name another program); a program path or word that no command line can
 * carry as CP932 (vxp_cp932Flaw: it ends inside a double-byte character, a lead byte is
 * followed by a byte that cannot be its second, or the code page's conversion on the way to
 * the child would change a pair; the refusal names the word's position, never the word, which
 * may be a community); a line longer than 4095 bytes, or with
 * VX_PROC_LONG_LINE 32766 (traced with the length).
 * 0; -1 refused (traced under "vxg_makProcCmd"); cmd is then empty. */
int vxg_makProcCmd(VxProcCmd *cmd, const char *program, const char *const *args,
                   unsigned flags = 0);

/* Runs the command line through the command interpreter and waits. The command's exit code;
 * -1 when the interpreter cannot run it. */
int vxg_runSysCom(const char *cmdline);

/* Runs command with its standard output captured into basePath\trace\<name> and opens that
 * file for reading in text mode. A leftover file of that name is removed first. The process
 * form hands the file to the child; the interpreter form appends the redirection
 * > "<file>" to command's line.
 * 0: *stream open, *exitCode set (not judged here);
 * -9998: the command ran (*exitCode set) but the file cannot be opened;
 * -9980: a leftover could not be removed, nothing ran; -9993: no memory, nothing ran.
 * *stream is NULL on every non-zero result. */
int vxg_opnSComTmpFileEx(const char *name, FILE **stream, const VxProcCmd *command,
                         int *exitCode, VxCaptureForm form);

/* Captures the output of a program of the Windows system folder that always prints something
 * (ping, netsh): <system folder>\<program> with args (ended by NULL) runs in the process form,
 * never through the interpreter nor found by a search, under the capture name as with
 * vxg_opnSComTmpFileEx. An empty output is a failed capture: its file is closed and removed.
 * 0: *stream open at the start of the output, *exitCode set; -1 the command line cannot be
 * made or the output is empty (traced); else the failure of vxg_opnSComTmpFileEx. */
int vxg_opnSysComTmpFile(const char *name, FILE **stream, const char *program,
                         const char *const *args, int *exitCode);

/* Closes *stream (when open, then NULL) and removes the capture file of name. 0; -9993. */
int vxg_cloSComTmpFile(FILE **stream, const char *name);

/* What vxg_runCapture and vxg_runSysCapture trace and judge besides the scan. */
struct VxCaptureRules {
    /* Traced under the capture name when no output can be had. */
    const char *openError;
    /* Traced under the capture name when the command ends with an exit code other than 0,
     * which then gives -1 and no scan; NULL: the exit code is not judged. */
    const char *exitError = nullptr;
    /* true: "[<exit code>]" follows exitError. */
    bool exitCodeShown = false;
    /* The result when a program that always prints printed nothing (or, of the system
     * folder, cannot be run: -1 of vxg_opnSysComTmpFile): a failed capture as any other, or
     * -1 where the caller must tell a program that gave no result from one whose output is
     * lost. */
    int noOutputResult = VX_RC_FILEOPEN;
    /* true: the command always prints something (the node listing its header line, net.exe
     * its title), so an empty output is a failed capture: its output went nowhere (a full
     * disk), and reading nothing from it would answer "nothing found". The system folder's
     * programs (vxg_runSysCapture) are always judged so. */
    bool mustPrint = false;
};

typedef int (*VxCaptureScan)(FILE *stream, void *context);

/* The run of one capture from start to end: command (process form) or, when command is NULL,
 * the system program sysProgram with sysArgs (vxg_opnSysComTmpFile); then scan on the open
 * output, then the close. The capture's failure is traced with rules.openError and gives
 * -9998 (or rules.noOutputResult for an empty output that rules.mustPrint refuses, traced
 * "コマンド実行結果が空[<name>]" under vxl_runCapture); nothing is closed then, by the capture
 * contract. */
int vxl_runCapture(const char *name, const VxProcCmd *command, const char *sysProgram,
                   const char *const *sysArgs, const VxCaptureRules &rules, VxCaptureScan scan,
                   void *context);

/* Runs command (a process-form command line of vxg_makProcCmd) with its output captured under
 * name, and hands the output to scan (a callable taking the FILE *). scan's result; -9998 the
 * output cannot be had (or rules.noOutputResult, see rules.mustPrint); -1 an exit code other
 * than 0 that rules judge. The capture file is closed and removed after the scan. */
template <class Scan>
int vxg_runCapture(const char *name, const VxProcCmd *command, const VxCaptureRules &rules,
                   Scan scan)
{
    return vxl_runCapture(name, command, nullptr, nullptr, rules,
                          [](FILE *stream, void *context) {
                              return (*static_cast<Scan *>(context))(stream);
                          },
                          &scan);
}

/* As vxg_runCapture for a program of the Windows system folder (vxg_opnSysComTmpFile: its
 * empty output is a failed capture). */
template <class Scan>
int vxg_runSysCapture(const char *name, const char *program, const char *const *args,
                      const VxCaptureRules &rules, Scan scan)
{
    return vxl_runCapture(name, nullptr, program, args, rules,
                          [](FILE *stream, void *context) {
                              return (*static_cast<Scan *>(context))(stream);
                          },
                          &scan);
}

/* Reads the captured output's lines, trimmed, empty ones passed over and every other one
 * traced as it stands under funcName, up to the first that holds marker (byte-exact
 * substring). 0 found; 18 no line holds it; -9993 no memory (traced). */
int vxg_chkAnswerLine(FILE *stream, const char *marker, const char *funcName);

/* Starts command's line as a child process and waits for it to end without a time limit, in
 * waits of up to 100 ms that end as soon as the child does. With outFile, that file is
 * created or emptied and becomes the child's standard output; without it (NULL) the child
 * shares this console. The line is never searched for a redirection: a '>' in it is text.
 * The trace shows command's traced copy (followed by a blank when the output goes into a
 * file and nothing is left out, as the captures have always traced it).
 * The child's exit code; -1 when the target cannot be made or the child cannot be started. */
int vxl_runProc_WIN(const VxProcCmd *command, const char *outFile);

/* Runs the check program basePath\bin\<name> with the output log path as its argument (in
 * double quotes), on the shared console. Its exit code; -1 when its command line is refused
 * (vxg_makProcCmd) or it cannot be started; -9993 no memory. */
int vxg_runSubCommand(const char *outLogPath, const char *name);

#endif /* VX_PROCESS_H */
