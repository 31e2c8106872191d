// vxecho: a stand-in program for the end-to-end harness's own tests. It echoes its arguments
// and does a few file and timing steps that the harness's features (exit codes, output files,
// a second program started in parallel) can be observed by. Arguments, in order:
//   --exit=N          exit with N at the end (default 0)
//   --append=F|TEXT   append TEXT and a line feed to the file F
//   --create=F        create F empty
//   --exists=F        print "exists: F" or "absent: F"
//   --wait=F          wait up to 30 s until F exists; print "waited: F" or "timeout: F"
//   --sleep=MS        sleep MS milliseconds
//   --env=NAME        print "NAME=[value]" or "NAME unset"
//   anything else     print "[ARG]" (bytes unchanged, so CP932 text comes back as given)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

bool hasPrefix(const char *arg, const char *prefix, const char **rest)
{
    size_t n = std::strlen(prefix);
    if (std::strncmp(arg, prefix, n) != 0)
        return false;
    *rest = arg + n;
    return true;
}

bool exists(const char *path)
{
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int code = 0;
    for (int i = 1; i < argc; i++) {
        const char *v = nullptr;
        if (hasPrefix(argv[i], "--exit=", &v)) {
            code = std::atoi(v);
        } else if (hasPrefix(argv[i], "--append=", &v)) {
            const char *bar = std::strchr(v, '|');
            std::string file = bar ? std::string(v, bar - v) : std::string(v);
            FILE *f = std::fopen(file.c_str(), "a");
            if (!f) {
                std::printf("cannot append: %s\n", file.c_str());
                return 3;
            }
            std::fprintf(f, "%s\n", bar ? bar + 1 : "");
            std::fclose(f);
        } else if (hasPrefix(argv[i], "--create=", &v)) {
            FILE *f = std::fopen(v, "w");
            if (!f) {
                std::printf("cannot create: %s\n", v);
                return 3;
            }
            std::fclose(f);
        } else if (hasPrefix(argv[i], "--exists=", &v)) {
            std::printf("%s: %s\n", exists(v) ? "exists" : "absent", v);
        } else if (hasPrefix(argv[i], "--wait=", &v)) {
            bool seen = false;
            for (int round = 0; round < 300 && !(seen = exists(v)); round++)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::printf("%s: %s\n", seen ? "waited" : "timeout", v);
        } else if (hasPrefix(argv[i], "--sleep=", &v)) {
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(v)));
        } else if (hasPrefix(argv[i], "--env=", &v)) {
            const char *value = std::getenv(v);
            if (value)
                std::printf("%s=[%s]\n", v, value);
            else
                std::printf("%s unset\n", v);
        } else {
            std::printf("[%s]\n", argv[i]);
        }
    }
    std::fflush(stdout);
    return code;
}
