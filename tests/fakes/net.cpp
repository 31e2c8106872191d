// net: stands in for the Windows net command. Each run appends its arguments to "net.log" in
// the current folder ("argc=N", then "argv[i]=[text]" per argument, one per line) and prints
// the script "net.txt" of the current folder byte for byte: the list of started services.
// A script line "@exit N" is not printed; it sets the exit code (default 0). Without a
// script the run prints "net: no script" on standard error and exits with 3.
#include "fakeutil.h"
#include "vxplat.h"

int main(int argc, char **argv)
{
    vxp_initProcess(&argc, &argv);
    fakeutil::logArgs("net.log", argc, argv);
    return fakeutil::playScript("net.txt", "net");
}
