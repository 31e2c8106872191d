// A tool root of the fuzzing process with only its sys folder: each input is written into a
// file there. There is no trace folder, so trace records are dropped instead of filling the
// disk.
#ifndef VX_FUZZ_ROOT_H
#define VX_FUZZ_ROOT_H

#include <filesystem>
#include <random>
#include <string>

#include "vx/vxcommon.h"

struct FuzzRoot {
    std::filesystem::path root;
    std::string base;

    explicit FuzzRoot(const char *tag)
    {
        std::random_device rd;
        root = std::filesystem::temp_directory_path() /
               (std::string(tag) + "_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(root / "sys");
        base = winPath(root);
        g_vxFrame.basePath = &base[0];
        g_vxFrame.programName = nullptr;
    }
    ~FuzzRoot()
    {
        g_vxFrame.basePath = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    static std::string winPath(const std::filesystem::path &p)
    {
        std::string s = p.string();
        for (char &c : s)
            if (c == '/')
                c = '\\';
        return s;
    }
};

#endif
