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
#include "fakeutil.h"
#include "vxplat.h"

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
    fakeutil::logArgs("mibfetch.log", argc, argv);
    std::string address, object;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "-a") == 0)
            address = argv[i + 1];
        else if (strcmp(argv[i], "-m") == 0)
            object = argv[i + 1];
    }
    return fakeutil::printMatching("mibfetch.txt", "fake_mibfetch",
                                   [&](const std::string &line, std::string *text) {
                                       size_t pos = 0;
                                       std::string a = word(line, &pos);
                                       std::string o = word(line, &pos);
                                       if ((a != "*" && a != address) || (o != "*" && o != object))
                                           return false;
                                       *text = pos < line.size() ? line.substr(pos + 1) : std::string();
                                       return true;
                                   });
}
