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
#include "fakeutil.h"
#include "vxplat.h"

#include <string.h>

#include <string>

int main(int argc, char **argv)
{
    vxp_initProcess(&argc, &argv);
    fakeutil::logArgs("oidgrab.log", argc, argv);
    std::string object;
    for (int i = 1; i + 1 < argc; i += 2)
        if (strcmp(argv[i], "-g") == 0)
            object = argv[i + 1];
    return fakeutil::printMatching("oidgrab.txt", "oidgrab",
                                   [&](const std::string &line, std::string *text) {
                                       size_t sp = line.find(' ');
                                       std::string o = line.substr(0, sp);
                                       if (o != "*" && o != object)
                                           return false;
                                       *text = sp == std::string::npos ? std::string() : line.substr(sp + 1);
                                       return true;
                                   });
}
