/*
 * cluster.h - the managed product's shared configuration that several checks read: its
 * cluster path, the event action component's cluster and install paths, and the resource
 * distribution component (service state, settings file "velk.dat", node listing).
 *
 * A missing "velk.dat" or node listing program means this host is the standby node of a
 * cluster; the callers then skip that part of their check without a finding.
 *
 * Programs whose path comes from the environment (net.exe under Windir, velklst.exe under
 * velkroot) are started as child processes, never through the command interpreter, with the
 * command line of vxg_makProcCmd, once the path is found to be a regular file.
 */
#ifndef VX_CLUSTER_H
#define VX_CLUSTER_H

#include <stdint.h>
#include <stdio.h>

#include <string>

#include "vx/process.h"
#include "vx/vxcommon.h"

/* Room of a path read from the registry and of a "velk.dat" value, terminator included. */
enum { VX_CLUSTER_PATH_SIZE = 4096, VX_VELK_VALUE_SIZE = 4096 };

/* Bounded line read of "velk.dat": a longer line is read in pieces, each counting as a line. */
enum { VX_VELK_LINE_SIZE = 4096 };

/* One node of the resource distribution node listing; every field holds its column's text
 * and a terminator, a missing column is empty. Column 8 is not kept. */
struct VelkNodeInfo {
    char column1[128];
    char column2[128];
    char host[1024];     /* column 3: the node's host name */
    char commKind[128];  /* column 4: communication kind ("tcp/ip") */
    char column5[128];
    char column6[13];
    char column7[13];
    char column9[1024];
    char column10[5];
    char column11[5];
    char column12[5];
};

/* The product's cluster path ("Cluster HV PathName") into out (VX_CLUSTER_PATH_SIZE bytes,
 * emptied first). 0 with the path, or empty when the key or value cannot be read (no
 * cluster node); -1 the key cannot be closed (out may hold the path); -9993 no memory to
 * read the value (no answer, which must not read as "no cluster"). */
int vxl_getClusterPath(char *out);

/* The event action component's cluster path ("ClusterPathNameB"); as vxl_getClusterPath. */
int vxg_getClusterPath_q7(char *out);

/* The event action component's install path ("PathNameB"); as vxl_getClusterPath. */
int vxg_getInsPath_q7(char *out);

/* Whether the resource distribution service is running: *running 1 when the list of started
 * services of "<Windir>\system32\net.exe start" has the line "Quintarvelle VxVelk" (trimmed,
 * ASCII case ignored), else 0. 0; -1 Windir unset, no command line, exit code not 0, an
 * empty output (net.exe always prints its title), no memory; -9988 net.exe is no regular
 * file (also a Windir holding a quote); -9998 capture failed. */
int vxg_chkVxVelk(int32_t *running);

/* Reads the list of started services from stream (net start output). *running as above.
 * 0; -1 no memory for a line (traced under funcName). */
int vxl_readVelkServices(FILE *stream, int32_t *running, const char *funcName);

/* Value of key in "<velkroot>\etc\velk.dat" into value (VX_VELK_VALUE_SIZE bytes).
 * 0 found; -1 velkroot unset; -9998 the file cannot be opened (standby node); on these two
 * value is untouched. -9983 key absent (value empty). */
int vxg_chkVelkFileValue(const char *key, char *value);

/* The reading part of vxg_chkVelkFileValue on an open stream: value (VX_VELK_VALUE_SIZE
 * bytes) is emptied, then gets the first matching key's value. 0 found; -9983 absent. */
int vxl_readVelkFileValue(FILE *stream, const char *key, char *value);

/* The node listing program "<velkroot>\bin\velklst.exe" into *program. 0; -1 velkroot unset
 * ("環境変数Velkroot取得エラー" traced under funcName). Callers test the file before they make
 * its command line: a path that is no file is the standby node's (or no program). */
int vxg_getVelklstPath(std::string *program, const char *funcName);

/* The command line "<program> -a sys -k <kind> -l sys" into *command (vxg_makProcCmd).
 * 0; -1 refused, a line over 4095 bytes or a path ending inside a double-byte character
 * ("コマンドライン作成エラー" traced under funcName). */
int vxg_makVelklstCmd(const char *kind, const char *program, VxProcCmd *command,
                      const char *funcName);

/* Appends the nodes of "<velkroot>\bin\velklst.exe -a sys -k serv -l sys" to list (empty on
 * entry; the caller frees it). 0, also with an empty list when the program is no regular
 * file (standby node; also a velkroot holding a quote); -1 velkroot unset, no command line,
 * exit code not 0, an empty output (the listing always prints its header), no memory, a node
 * not appended; -9998 capture failed. */
int vxg_getVelkNodeLst(RecList<VelkNodeInfo> *list);

/* vxg_getNodeColumn's result for a column cut to fit. */
enum { VX_NODE_COLUMN_CUT = 1 };

/* The node name of a trimmed line of the node listing of the name and address checks: its
 * third tab-separated column (runs of tabs are one separator, leading tabs are skipped) into
 * out (size bytes). 0; 14 fewer than three columns (out empty); VX_NODE_COLUMN_CUT the column
 * was cut to fit. */
int vxg_getNodeColumn(const char *line, char *out, size_t size);

/* The reading part of vxg_getVelkNodeLst on the captured output: the first line is the
 * header and skipped, every further non-empty line one node. A line with a column longer
 * than its field is skipped with a trace record. 0; -1 no memory or a node not appended
 * (the nodes appended so far stay). Traces under funcName. */
int vxl_readVelkNodeLst(FILE *stream, RecList<VelkNodeInfo> *list, const char *funcName);

/* Fills rec from one trimmed listing line split at runs of blanks and tabs: words 1 to 7,
 * word 8 dropped, words 9 to 12; later words ignored, missing ones empty. 0; -9995 a word
 * longer than its field (rec is then incomplete and must not be used). */
int vxl_setVelkNodeInfo(const char *line, VelkNodeInfo *rec);

/* Appends rec unless an equal node is stored ("重複レコードあり" traced). 0; -9993. */
int vxl_addVelkNodeInfo(RecList<VelkNodeInfo> *list, const VelkNodeInfo *rec);

#endif /* VX_CLUSTER_H */
