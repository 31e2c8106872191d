// A fresh tool root in a temporary folder for the library's unit tests, with the frame
// state started from a program path inside it. Paths handed to the library are in Windows
// form; the posix backend maps them back.
#ifndef VX_TESTS_TOOLROOT_FIXTURE_H
#define VX_TESTS_TOOLROOT_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "vx/trace.h"

namespace vxtest {

namespace fs = std::filesystem;

// Windows form of a native path: every '/' becomes '\'.
inline std::string winPath(const fs::path &p)
{
    std::string s = p.string();
    for (char &c : s)
        if (c == '/')
            c = '\\';
    return s;
}

inline void writeFile(const fs::path &p, const std::string &bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

inline std::string readFile(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Trace log lines with CR LF read as LF and the time stamp masked as "[TS]".
inline std::vector<std::string> traceLines(const fs::path &traceLog)
{
    std::string text = readFile(traceLog);
    std::string lf;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            lf += text[i];
    static const std::regex stamp(R"(^\[\d\d/\d\d/\d{4}_\d\d:\d\d:\d\d\])");
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(lf);
    while (std::getline(in, line))
        lines.push_back(std::regex_replace(line, stamp, "[TS]"));
    return lines;
}

// A temporary folder with a tool root "root" inside (bin, sys, def, trace), removed at the end.
class ToolRoot : public ::testing::Test {
protected:
    fs::path dir;  // the temporary folder
    fs::path root; // dir/root

    void SetUp() override
    {
        g_vxFrame = VxFrameState{};
        std::mt19937_64 rng((uint64_t)std::chrono::steady_clock::now().time_since_epoch().count() ^
                            (uint64_t)(uintptr_t)this);
        for (;;) {
            dir = fs::temp_directory_path() / ("vxlibtest_" + std::to_string(rng()));
            if (fs::create_directory(dir))
                break;
        }
        root = dir / "root";
        for (const char *sub : {"bin", "sys", "def", "trace"})
            fs::create_directories(root / sub);
        savedCwd = fs::current_path();
    }

    void TearDown() override
    {
        vxg_TraceMemFree();
        fs::current_path(savedCwd);
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto &e : fs::recursive_directory_iterator(dir, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }

    // Starts the trace as the program root\bin\<name>.exe.
    void startTrace(const std::string &name = "vxtest")
    {
        ASSERT_EQ(0, vxg_TraceMemAllc(winPath(root / "bin" / (name + ".exe")).c_str()));
        ASSERT_EQ(winPath(root), g_vxFrame.basePath);
    }

    fs::path traceLog() const { return root / "trace" / "trace.log"; }
    std::vector<std::string> trace() const { return traceLines(traceLog()); }

    // The trace records after the three start records.
    std::vector<std::string> traceAfterStart() const
    {
        std::vector<std::string> t = trace();
        if (t.size() >= 3)
            t.erase(t.begin(), t.begin() + 3);
        return t;
    }

private:
    fs::path savedCwd;
};

} // namespace vxtest

#endif
