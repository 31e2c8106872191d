/*
 * cmdline.h - the last gate of the start sequence: the command line of the driver or of a
 * check program, the output log name (given or generated), the proof that the output log can
 * be opened, and the help text.
 *
 * The driver ("vxaudit") takes no argument, "-h", "-a", "-" with option letters, an output
 * log name, or one option argument and one name in either order; a check program takes no
 * argument, "-h" or an output log name.
 */
#ifndef VX_CMDLINE_H
#define VX_CMDLINE_H

#include "vx/vxcommon.h"

/* Room of the output log name buffer, terminator included. */
enum { VX_OUTLOG_NAME_SIZE = 4096 };

/* Arguments of this many bytes or more are refused (9). */
enum { VX_ARG_MAX_SIZE = 4096 };

/* Chooses the grammar by programName, then proves that the output log can be opened for
 * appending: an existing regular file is opened and closed unchanged; an absent name is
 * created exclusively and that new file removed again; a folder, an entry that cannot be
 * created, or any failure gives 11; an existing entry that is no regular file is opened but
 * never removed. 0, 8, 9, 10, 11, or -1 (argc 0). outLogName holds VX_OUTLOG_NAME_SIZE
 * bytes and carries a usable name only on 0. */
int vxg_chkCmdLineArgs(int argc, char **argv, char *outLogName);

/* The driver's grammar: 0, 8, 9, 10, 11, -1. */
int vxl_chkCmdLineArgs_main(int argc, char **argv, char *outLogName);

/* A check program's grammar: 0, 8, 9, 11, -1. */
int vxl_chkSubCmdLineArgs_sub(int argc, char **argv, char *outLogName);

/* basePath\<programName><YYYYMMDDhhmmss>.log of the local time now. 0; -1 too long. */
int vxl_makOutLogFileName(char *outLogName);

/* 0 every byte of letters occurs in some sub-command's Opt (also for an empty text);
 * -9995 a byte does not; -1 the letter list cannot be read. */
int vxl_chkOptString(const char *letters);

/* Prints the driver's help or the check program's help. 0; -1 a value of the suite INI
 * that the help needs cannot be read (what was printed stays). */
int vxg_dspCmdLineHelp(void);

/* One line per sub-command: mode 0 "\t<Opt>\t<Comment>\n", mode 1 "\t<Comment>\n" for the
 * sub-commands run by default. 0; -9993 the suite INI path cannot be built; -9995 a value
 * cannot be read. */
int vxl_dspOptHelpStringEx(int mode);

#endif /* VX_CMDLINE_H */
