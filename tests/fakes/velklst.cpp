// velklst: stands in for the resource distribution node listing program. Each run appends
// its arguments to "velklst.log" in the current folder ("argc=N", then "argv[i]=[text]" per
// argument, one per line) and prints the script "velklst.txt" of the current folder byte for
// byte: a header line and tab-separated node lines. A script line "@exit N" is not printed;
// it sets the exit code (default 0). Without a script the run prints "velklst: no script" on
// standard error and exits with 3.
#include "fakeutil.h"
#include "vxplat.h"

int main(int argc, char **argv)
{
    vxp_initProcess(&argc, &argv);
    fakeutil::logArgs("velklst.log", argc, argv);
    return fakeutil::playScript("velklst.txt", "velklst");
}
