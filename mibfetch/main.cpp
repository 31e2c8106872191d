// main.cpp - mibfetch: reads one MIB subtree of one SNMP agent and prints its values.
#include "vxplat.h"
#include "walk.h"

int main(int argc, char **argv)
{
    vxp_initProcess(&argc, &argv);
    return MibfetchMain(argc, argv);
}
