// fake_mibfetch: stands in for the SNMP subtree reader with scripted answers per agent.
//
// Each run appends its arguments to "mibfetch.log" in the current folder ("argc=N", then
// "argv[i]=[text]" per argument, one per line) and reads the script "mibfetch.txt" of the
// current folder. The run's address and object name are the values after "-a" and "-m".
// Script lines ('#' starts a comment):
//   ADDRESS OBJECT TEXT      print TEXT (the rest of the line, may be empty) and CR LF
//   ADDRESS OBJECT @exit N   end with exit code N after the lines printed so far
// ADDRESS or OBJECT "*" matches any value. Lines that do not match are ignored, so an agent
// without lines prints nothing (a silent agent). Without a script the run prints
// "fake_mibfetch: no script" on standard error and exits with 3.
#include "vxplat.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// The next blank-separated word of line from *pos.
std::string word(const std::string &line, size_t *pos)
{
    size_t p = line.find_first_not_of(" \t", *pos);
    if (p == std::string::npos) {
        *pos = line.size();
        return std::string();
    }
    size_t e = line.find_first_of(" \t", p);
    if (e == std::string::npos)
        e = line.size();
    *pos = e;
    return line.substr(p, e - p);
}

}  // namespace

int main(int argc, char **argv)
{
    vxp_initProcess(&argc, &argv);
    FILE *log = fopen("mibfetch.log", "ab");
    if (log != nullptr) {
        fprintf(log, "argc=%d\n", argc);
        for (int i = 0; i < argc; ++i)
            fprintf(log, "argv[%d]=[%s]\n", i, argv[i]);
        fclose(log);
    }
    std::string address, object;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "-a") == 0)
            address = argv[i + 1];
        else if (strcmp(argv[i], "-m") == 0)
            object = argv[i + 1];
    }
    FILE *script = fopen("mibfetch.txt", "rb");
    if (script == nullptr) {
        fprintf(stderr, "fake_mibfetch: no script\n");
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
        size_t pos = 0;
        std::string a = word(line, &pos);
        std::string o = word(line, &pos);
        if ((a != "*" && a != address) || (o != "*" && o != object))
            continue;
        std::string text = pos < line.size() ? line.substr(pos + 1) : std::string();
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
