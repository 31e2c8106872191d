// Shared pieces of the fake programs: argument logs and scripted output, written once so
// every fake logs and reads its script the same way.
#ifndef VX_TESTS_FAKEUTIL_H
#define VX_TESTS_FAKEUTIL_H

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace fakeutil {

// Appends "argc=N" and then "argv[i]=[text]" per argument, one per line, to logName.
inline void logArgs(const char *logName, int argc, char **argv)
{
    FILE *log = fopen(logName, "ab");
    if (log == nullptr)
        return;
    fprintf(log, "argc=%d\n", argc);
    for (int i = 0; i < argc; ++i)
        fprintf(log, "argv[%d]=[%s]\n", i, argv[i]);
    fclose(log);
}

// Appends the arguments after the program name, each in brackets, as one line to logName.
inline void logBracketed(const char *logName, int argc, char **argv)
{
    FILE *log = fopen(logName, "ab");
    if (log == nullptr)
        return;
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += '[';
        line += argv[i];
        line += ']';
    }
    line += '\n';
    fwrite(line.data(), 1, line.size(), log);
    fclose(log);
}

// Opens the script, or prints "PROG: no script" on standard error and returns NULL.
inline FILE *openScript(const char *scriptName, const char *progName)
{
    FILE *script = fopen(scriptName, "rb");
    if (script == nullptr)
        fprintf(stderr, "%s: no script\n", progName);
    return script;
}

// Prints the script byte for byte, except lines "@exit N", which set the returned exit code
// (default 0). Without a script: see openScript, and 3.
inline int playScript(const char *scriptName, const char *progName)
{
    FILE *script = openScript(scriptName, progName);
    if (script == nullptr)
        return 3;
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

// Reads a keyed script: blank lines and '#' comments are skipped; for every other line
// match(line, &text) says whether it applies to this run and yields its TEXT. TEXT "@exit N"
// ends the run with code N; any other TEXT is printed with CR LF. Returns the exit code
// (default 0); without a script: see openScript, and 3.
template <typename Match>
int printMatching(const char *scriptName, const char *progName, Match match)
{
    FILE *script = openScript(scriptName, progName);
    if (script == nullptr)
        return 3;
    int code = 0;
    char buf[4096];
    while (fgets(buf, sizeof buf, script) != nullptr) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::string text;
        if (!match(line, &text))
            continue;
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

}  // namespace fakeutil

#endif
