// vxchild: a child program that does what its arguments say, for tests of process starts.
//
//   -log FILE    append this run's arguments to FILE (a Windows path), one record per run:
//                "argc=N" and then "argv[i]=[text]" per argument, each on its own line
//   -o TEXT      write TEXT and a line feed to standard output
//   -e TEXT      write TEXT and a line feed to standard error
//   -env NAME    write "NAME=[value]" (or "NAME unset") to standard output
//   -sleep MS    pause MS milliseconds (vxp_sleep)
//   -x CODE      exit with CODE (decimal, may be negative: -1, 259 ...) instead of 0
//   -quit CODE   end at once with _Exit(CODE): no exit handlers, nothing flushed
//   --           the remaining arguments are only logged
//
// The options run in the order given; -log is written first. An unknown option ends the run
// with exit code 2.
#include "vxplat.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int writeLog(const char *path, int argc, char **argv)
{
    long err = 0;
    FILE *f = vxp_fopen(path, "ab", &err);
    if (!f) {
        fprintf(stderr, "vxchild: cannot open %s (error %ld)\n", path, err);
        return -1;
    }
    fprintf(f, "argc=%d\n", argc);
    for (int i = 0; i < argc; ++i)
        fprintf(f, "argv[%d]=[%s]\n", i, argv[i]);
    return fclose(f) == 0 ? 0 : -1;
}

int main(int argc, char **argv)
{
    vxp_initProcess(&argc, &argv);
    for (int i = 1; i + 1 < argc; ++i) {
        if (strcmp(argv[i], "--") == 0)
            break;
        if (strcmp(argv[i], "-log") == 0 && writeLog(argv[i + 1], argc, argv) != 0)
            return 3;
    }
    int code = 0;
    for (int i = 1; i < argc; ++i) {
        const char *opt = argv[i];
        if (strcmp(opt, "--") == 0)
            break;
        if (i + 1 >= argc) {
            fprintf(stderr, "vxchild: %s needs a value\n", opt);
            return 2;
        }
        const char *val = argv[++i];
        if (strcmp(opt, "-log") == 0) {
            // written above
        } else if (strcmp(opt, "-o") == 0) {
            printf("%s\n", val);
        } else if (strcmp(opt, "-e") == 0) {
            fprintf(stderr, "%s\n", val);
        } else if (strcmp(opt, "-env") == 0) {
            const char *v = vxp_getenv(val);
            if (v)
                printf("%s=[%s]\n", val, v);
            else
                printf("%s unset\n", val);
        } else if (strcmp(opt, "-sleep") == 0) {
            vxp_sleep(strtoul(val, nullptr, 10));
        } else if (strcmp(opt, "-quit") == 0) {
            _Exit(static_cast<int>(strtol(val, nullptr, 10)));
        } else if (strcmp(opt, "-x") == 0) {
            code = static_cast<int>(strtol(val, nullptr, 10));
        } else {
            fprintf(stderr, "vxchild: unknown option %s\n", opt);
            return 2;
        }
    }
    fflush(stdout);
    return code;
}
