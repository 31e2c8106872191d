// The next line of a text stream, whole, trimmed and filtered as the reader's flags say.
#include "vx/linereader.h"

#include <stdlib.h>

#include "vx/strings.h"
#include "vx/trace.h"

namespace {

// The first room a reader takes: most lines of the files read here fit in it.
const size_t kFirstRoom = 256;

// Makes the reader's buffer hold at least size bytes, doubling it so that a file of growing
// lines costs a few allocations only. false: no memory (the old buffer stays).
bool makeRoom(VxLineReader *r, size_t size)
{
    if (size <= r->room)
        return true;
    size_t room = r->room < kFirstRoom ? kFirstRoom : r->room * 2;
    if (room < size)
        room = size;
    char *grown = (char *)malloc(room);
    if (grown == nullptr)
        return false;
    free(r->buf);
    r->buf = grown;
    r->room = room;
    return true;
}

int nextLine(VxLineReader *reader, char **line)
{
    for (;;) {
        int size = vxg_getLineSize(reader->stream);
        if (size == VX_LINESIZE_END)
            return VX_LINE_END;
        if (!makeRoom(reader, (size_t)size)) {
            if (reader->funcName != nullptr)
                vxg_outTraceLog("メモリーの確保エラー", reader->funcName);
            return VX_RC_MEMORY;
        }
        if (fgets(reader->buf, size, reader->stream) == nullptr)
            return VX_LINE_END;
        if (reader->flags & VX_LINE_TRIM)
            vxg_delRightSpace(vxg_delLeftSpace(reader->buf));
        if ((reader->flags & VX_LINE_SKIP_EMPTY) && reader->buf[0] == '\0')
            continue;
        if ((reader->flags & VX_LINE_SKIP_COMMENT) && reader->buf[0] == '#')
            continue;
        *line = reader->buf;
        if ((reader->flags & VX_LINE_TRACE) && reader->funcName != nullptr) {
            vxg_outTraceLog("[行取得]", reader->funcName);
            vxg_outTraceLog(reader->buf, reader->funcName);
        }
        return VX_LINE_READ;
    }
}

} // namespace

int vxg_getNextLine(VxLineReader *reader, char **line)
{
    reader->result = nextLine(reader, line);
    return reader->result;
}
