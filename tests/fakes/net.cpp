// net: stands in for the Windows net command. Each run appends its arguments to "net.log" in
// the current folder ("argc=N", then "argv[i]=[text]" per argument, one per line) and prints
// the script "net.txt" of the current folder byte for byte: the list of started services.
// A script line "@exit N" is not printed; it sets the exit code (default 0). Without a
// script the run prints "net: no script" on standard error and exits with 3.
#include "vxplat.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

int main(int argc, char **argv)
{
    vxp_initProcess(&argc, &argv);
    FILE *log = fopen("net.log", "ab");
    if (log != nullptr) {
        fprintf(log, "argc=%d\n", argc);
        for (int i = 0; i < argc; ++i)
            fprintf(log, "argv[%d]=[%s]\n", i, argv[i]);
        fclose(log);
    }
    FILE *script = fopen("net.txt", "rb");
    if (script == nullptr) {
        fprintf(stderr, "net: no script\n");
        return 3;
    }
    int code = 0;
    std::string line;
    int c;
    while (true) {
        c = fgetc(script);
        if (c != EOF)
            line += (char)c;
        if (c == '\n' || (c == EOF && !line.empty())) {
            if (line.compare(0, 6, "@exit ") == 0)
                code = atoi(line.c_str() + 6);
            else
                fwrite(line.data(), 1, line.size(), stdout);
            line.clear();
        }
        if (c == EOF)
            break;
    }
    fclose(script);
    fflush(stdout);
    return code;
}
