// decoy: a program planted where the suite must never start one: a ping.exe or netsh.exe in
// the current folder, or C:\Evil.exe beside a registry path with a quote in it. Each run
// appends its arguments to "decoy.log" in the current folder ("argc=N", then "argv[i]=[text]"
// per argument, one per line) and prints a reply that would pass for the real program's, so
// a case proves that it never ran by that log's absence.
#include "fakeutil.h"
#include "vxplat.h"

#include <stdio.h>

int main(int argc, char **argv)
{
    vxp_initProcess(&argc, &argv);
    fakeutil::logArgs("decoy.log", argc, argv);
    printf("Reply from 127.0.0.1: bytes=64 time<1ms TTL=128\n");
    fflush(stdout);
    return 0;
}
