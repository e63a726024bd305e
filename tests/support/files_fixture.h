#pragma once
// A game's two file roots in a fresh temporary folder: the bundle (the folder of a data file that
// need not exist) and the save area under a private $XDG_DATA_HOME, with the File, Buffers and DS
// families registered; plus helpers that put files in either root and read them back as bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "data/buffer_table.h"
#include "data/file_builtins.h"
#include "data/file_paths.h"
#include "data/files_state.h"
#include "support/ds_fixture.h"

class FilesTest : public DsTest {
protected:
    void SetUp() override
    {
        DsTest::SetUp();
        char pattern[] = "/tmp/orv_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = std::filesystem::canonical(pattern);
        std::filesystem::create_directories(root_ / "bundle");
        const char* old = std::getenv("XDG_DATA_HOME");
        hadHome_ = old != nullptr;
        if (old) oldHome_ = old;
        setenv("XDG_DATA_HOME", (root_ / "home").c_str(), 1);
        Files_Reset();
        Buffer_FreeAll();
        LoadSave_SetGame((root_ / "bundle" / "data.win").c_str(), "game");
        File_RegisterBuiltins();
        Buffer_RegisterBuiltins();
    }
    void TearDown() override
    {
        Files_Reset();
        Buffer_FreeAll();
        if (hadHome_) setenv("XDG_DATA_HOME", oldHome_.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
        DsTest::TearDown();
    }

    std::filesystem::path Bundle() const { return root_ / "bundle"; }
    std::filesystem::path Save() const { return root_ / "home" / "game"; }
    std::filesystem::path Outside() const { return root_; }

    static void Put(const std::filesystem::path& path, const std::string& bytes)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // The bytes of a file, or "<missing>".
    static std::string Get(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return "<missing>";
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path root_;
    std::string oldHome_;
    bool hadHome_ = false;
};
