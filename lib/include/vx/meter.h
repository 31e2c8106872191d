/*
 * meter.h - the progress meter of the checks that work through a list of targets: a ruler of
 * 50 "-" and a line feed, then "#" marks as the targets are done, then a line feed.
 *
 * The marks follow exact integer arithmetic: a mark is printed while marks x total < 50 x done,
 * in 64 bits, and never more than 50, so after the last target the row is full and a share
 * is never rounded down. Every print goes out at once (vxg_outStdString flushes).
 */
#ifndef VX_METER_H
#define VX_METER_H

#include <stdint.h>

/* Marks of a full row, and the ruler's dashes. */
enum { VX_METER_WIDTH = 50 };

/* One meter's row. */
struct VxMeter {
    uint64_t total;      /* the targets (or steps) of the whole row */
    bool stepFlush;      /* true: the marks of one step go out in one write; else one by one */
    uint64_t done = 0;   /* targets done so far */
    uint64_t marks = 0;  /* marks printed so far */

    VxMeter(uint64_t t, bool oneWritePerStep) : total(t), stepFlush(oneWritePerStep) {}
};

/* Prints the ruler: 50 "-" and a line feed. */
void vxg_strMeter(VxMeter *meter);

/* Counts steps more targets done and prints the marks they bring. */
void vxg_advMeter(VxMeter *meter, uint64_t steps);

/* Ends the row with a line feed (the marks stay as far as they came). */
void vxg_endMeter(VxMeter *meter);

#endif /* VX_METER_H */
