// The progress meter of the checks.
#include "vx/meter.h"

#include "vx/sysmsg.h"

void vxg_strMeter(VxMeter *meter)
{
    vxg_outStdString("%s\n", "--------------------------------------------------");
}

void vxg_advMeter(VxMeter *meter, uint64_t steps)
{
    meter->done += steps;
    char row[VX_METER_WIDTH + 1];
    int n = 0;
    // The marks climb to the ceiling of width × done / total, capped at the width. With a width of
    // 50, total 200 and done 10, the loop stops at 3, since 0, 200 and 400 are below 500. A total
    // of 0 fills the whole row as soon as done > 0.
    while (meter->marks < VX_METER_WIDTH &&
           meter->marks * meter->total < VX_METER_WIDTH * meter->done) {
        ++meter->marks;
        // With stepFlush, this call's marks go out in one write; row never overflows, because the
        // cap allows at most the width in marks.
        if (meter->stepFlush) {
            row[n++] = '#';
        } else {
            vxg_outStdString("%s", "#");
        }
    }
    if (n > 0) {
        row[n] = '\0';
        vxg_outStdString("%s", row);
    }
}

void vxg_endMeter(VxMeter *meter)
{
    vxg_outStdString("%s", "\n");
}
