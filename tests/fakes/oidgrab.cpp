// oidgrab: stands in for the traffic agent's MIB get tool with scripted answers per object.
//
// Each run appends its arguments to "oidgrab.log" in the current folder ("argc=N", then
// "argv[i]=[text]" per argument, one per line) and reads the script "oidgrab.txt" of the
// current folder. The run's object is the value after "-g". Script lines ('#' starts a
// comment):
//   OBJECT TEXT      print TEXT (the rest of the line, may be empty) and CR LF
//   OBJECT @exit N   end with exit code N after the lines printed so far
// OBJECT "*" matches any object. An object without lines prints nothing. Without a script
// the run prints "oidgrab: no script" on standard error and exits with 3.
#include "vxplat.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

int main(int argc, char **argv)
{
    vxp_initProcess(&argc, &argv);
    FILE *log = fopen("oidgrab.log", "ab");
    if (log != nullptr) {
        fprintf(log, "argc=%d\n", argc);
        for (int i = 0; i < argc; ++i)
            fprintf(log, "argv[%d]=[%s]\n", i, argv[i]);
        fclose(log);
    }
    std::string object;
    for (int i = 1; i + 1 < argc; i += 2)
        if (strcmp(argv[i], "-g") == 0)
            object = argv[i + 1];
    FILE *script = fopen("oidgrab.txt", "rb");
    if (script == nullptr) {
        fprintf(stderr, "oidgrab: no script\n");
        return 3;
    }
    int code = 0;
    char buf[4096];
    while (fgets(buf, sizeof buf, script) != nullptr) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        size_t sp = line.find(' ');
        std::string o = line.substr(0, sp);
        if (o != "*" && o != object)
            continue;
        std::string text = sp == std::string::npos ? std::string() : line.substr(sp + 1);
        if (text.compare(0, 6, "@exit ") == 0) {
            code = atoi(text.c_str() + 6);
            break;
        }
        fwrite(text.data(), 1, text.size(), stdout);
        fwrite("\r\n", 1, 2, stdout);
    }
    fclose(script);
    fflush(stdout);
    return code;
}
