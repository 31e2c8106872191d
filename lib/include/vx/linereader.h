/*
 * linereader.h - the one loop of every reader of a text file or a captured command output:
 * the next line, whole whatever its length (vxg_getLineSize sizes it), trimmed and with empty
 * and '#' lines passed over as the reader's flags say.
 *
 * The reader owns one buffer that it grows when a longer line comes and frees once, at its
 * end; a line it hands out lives until the next read. It reads the stream directly and holds
 * nothing back, so two readers may take turns on one stream.
 */
#ifndef VX_LINEREADER_H
#define VX_LINEREADER_H

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

#include "vx/vxcommon.h"

/* What vxg_getNextLine does with a line before handing it out. */
enum VxLineFlags {
    VX_LINE_RAW = 0,
    VX_LINE_TRIM = 1,          /* trimmed: leading and trailing blanks, tabs, CR and LF removed */
    VX_LINE_SKIP_EMPTY = 2,    /* a line empty (after the trim) is passed over */
    VX_LINE_SKIP_COMMENT = 4,  /* a line whose first byte (after the trim) is '#' is passed over */
    VX_LINE_TRACE = 8,         /* a line handed out is traced: "[行取得]", then the line itself */
    /* The lines that carry something, as most readers take them. */
    VX_LINE_NONEMPTY = VX_LINE_TRIM | VX_LINE_SKIP_EMPTY,
    /* The data lines of a file with comment lines: use files, the message tables. */
    VX_LINE_DATA = VX_LINE_TRIM | VX_LINE_SKIP_EMPTY | VX_LINE_SKIP_COMMENT,
    /* The lines of a use file as the checks read them: data lines, each traced. */
    VX_LINE_USEFILE = VX_LINE_DATA | VX_LINE_TRACE
};

/* Results of vxg_getNextLine besides VX_RC_MEMORY. */
enum { VX_LINE_END = 0, VX_LINE_READ = 1 };

/* A reader of one open text stream (on Windows one of vxp_fopen, see vxg_getLineSize). */
struct VxLineReader {
    FILE *stream;
    unsigned flags;        /* VxLineFlags; a caller may change them between two lines */
    const char *funcName;  /* the traces are written under it; NULL: the caller traces */
    int result = VX_LINE_READ; /* what the last vxg_getNextLine gave */
    char *buf = nullptr;
    size_t room = 0;

    VxLineReader(FILE *s, unsigned f, const char *fn) : stream(s), flags(f), funcName(fn) {}
    ~VxLineReader() { free(buf); }
    /* A copy would free the buffer twice. */
    VxLineReader(const VxLineReader &) = delete;
    VxLineReader &operator=(const VxLineReader &) = delete;
};

/* The next line of the reader's stream that its flags let through, into *line (the reader's
 * buffer, line feed included unless trimmed). VX_LINE_READ; VX_LINE_END at the end of the
 * stream or when a line cannot be read; VX_RC_MEMORY (-9993) no buffer for the line, traced
 * "メモリーの確保エラー" under funcName unless it is NULL (the line stays unread). The result
 * is also kept in reader->result, so a loop over the lines can tell its end afterwards:
 *     for (char *line; vxg_getNextLine(&reader, &line) == VX_LINE_READ;) ...
 *     if (reader.result == VX_RC_MEMORY) ... */
int vxg_getNextLine(VxLineReader *reader, char **line);

#endif /* VX_LINEREADER_H */
