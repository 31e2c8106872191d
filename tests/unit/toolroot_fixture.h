// Fresh tool roots for the library's unit tests: ToolRoot in a temporary folder of the
// native file system, HostRoot in the test host's own folder (where the registry and the
// other host fakes live too). Paths handed to the library are in Windows form; the posix
// backend maps them back.
#ifndef VX_TESTS_TOOLROOT_FIXTURE_H
#define VX_TESTS_TOOLROOT_FIXTURE_H

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testhost.h"
#include "vxplat.h"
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

// CR LF read as LF: the win32 backend and the console write text mode.
inline std::string lfText(const std::string &text)
{
    std::string lf;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            lf += text[i];
    return lf;
}

// Trace log lines with CR LF read as LF and the time stamp masked as "[TS]".
inline std::vector<std::string> traceLines(const fs::path &traceLog)
{
    std::string lf = lfText(readFile(traceLog));
    static const std::regex stamp(R"(^\[\d\d/\d\d/\d{4}_\d\d:\d\d:\d\d\])");
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(lf);
    while (std::getline(in, line))
        lines.push_back(std::regex_replace(line, stamp, "[TS]"));
    return lines;
}

// A new allocation holding text, as the frame state keeps its texts.
inline char *dupText(const std::string &text)
{
    char *p = (char *)malloc(text.size() + 1);
    if (p != nullptr)
        memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

// A temporary folder with a tool root "root" inside, removed at the end. The root gets the
// folders the fixture is made with (by default bin, sys, def and trace).
class ToolRoot : public ::testing::Test {
protected:
    fs::path dir;  // the temporary folder
    fs::path root; // dir/root

    ToolRoot() : folders_{"bin", "sys", "def", "trace"} {}
    explicit ToolRoot(std::initializer_list<const char *> folders) : folders_(folders) {}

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
        fs::create_directories(root);
        for (const char *sub : folders_)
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

    // Names the tool root base (Windows form) and the program in the frame state without
    // starting the trace; TearDown releases them.
    void setFrame(const std::string &base, const char *program)
    {
        free(g_vxFrame.basePath);
        free(g_vxFrame.programName);
        g_vxFrame.basePath = dupText(base);
        g_vxFrame.programName = dupText(program);
    }
    void setProgram(const char *program)
    {
        free(g_vxFrame.programName);
        g_vxFrame.programName = dupText(program);
    }

    std::string winRoot() const { return winPath(root); }

    fs::path traceLog() const { return root / "trace" / "trace.log"; }
    std::vector<std::string> trace() const { return traceLines(traceLog()); }
    void clearTrace() const
    {
        std::error_code ec;
        fs::remove(traceLog(), ec);
    }

    // The trace records after the three start records.
    std::vector<std::string> traceAfterStart() const
    {
        std::vector<std::string> t = trace();
        if (t.size() >= 3)
            t.erase(t.begin(), t.begin() + 3);
        return t;
    }

private:
    std::vector<const char *> folders_;
    fs::path savedCwd;
};

// A ToolRoot with tracing started for the program root\bin\<program>.exe, for readers of
// captured command outputs: output() writes a text into a file and opens it as the capture
// does.
class CapturedOutputRoot : public ToolRoot {
protected:
    FILE *fp = nullptr;

    explicit CapturedOutputRoot(const char *program) : program_(program) {}

    void SetUp() override
    {
        ToolRoot::SetUp();
        startTrace(program_);
    }
    void TearDown() override
    {
        if (fp != nullptr)
            fclose(fp);
        ToolRoot::TearDown();
    }
    // Opens text as a captured output, as the capture opens it.
    FILE *output(const std::string &text)
    {
        if (fp != nullptr)
            fclose(fp);
        writeFile(dir / "out.txt", text);
        fp = vxp_fopen(winPath(dir / "out.txt").c_str(), "r", nullptr);
        return fp;
    }
    // Whether some trace line holds record.
    bool traced(const std::string &record) const
    {
        for (const std::string &line : trace())
            if (line.find(record) != std::string::npos)
                return true;
        return false;
    }

private:
    std::string program_;
};

// A tool root "root" in the test host's folder with the given folders, tracing started for
// the program root\bin\<program>.exe. quickSleep makes the library's pauses short.
class HostRoot : public ::testing::Test {
protected:
    HostRoot(const char *program, std::initializer_list<const char *> folders, bool quickSleep)
        : program_(program), folders_(folders), quickSleep_(quickSleep)
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(host_.ok());
        root_ = host_.path("root");
        for (const char *sub : folders_)
            ASSERT_TRUE(host_.makeDir(root_ + "\\" + sub));
        if (quickSleep_)
            host_.setEnv("VXAUDIT_SLEEP_SCALE", "100");
        ASSERT_EQ(0, vxg_TraceMemAllc((root_ + "\\bin\\" + program_ + ".exe").c_str()));
    }
    void TearDown() override { vxg_TraceMemFree(); }

    // "function message" of every record written so far, time stamp and program name cut.
    std::vector<std::string> records() const
    {
        std::string log;
        std::vector<std::string> out;
        if (!host_.readFile(root_ + "\\trace\\trace.log", &log))
            return out;
        const std::string tag = "] " + program_ + ":";
        size_t p = 0;
        while (p < log.size()) {
            size_t nl = log.find('\n', p);
            std::string line = log.substr(p, nl == std::string::npos ? std::string::npos : nl - p);
            p = nl == std::string::npos ? log.size() : nl + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            size_t at = line.find(tag);
            out.push_back(at == std::string::npos ? line : line.substr(at + tag.size()));
        }
        return out;
    }
    // Records written after the first n.
    std::vector<std::string> recordsSince(size_t n) const
    {
        std::vector<std::string> all = records();
        return std::vector<std::string>(all.begin() + (long)std::min(n, all.size()), all.end());
    }
    size_t recordCount() const { return records().size(); }
    static bool has(const std::vector<std::string> &recs, const std::string &rec)
    {
        return std::find(recs.begin(), recs.end(), rec) != recs.end();
    }

    TestHost host_;
    std::string root_;

private:
    std::string program_;
    std::vector<const char *> folders_;
    bool quickSleep_;
};

} // namespace vxtest

#endif
