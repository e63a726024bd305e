#pragma once
// Game shaders written by our writer into a shaders chunk and read back into the shader table as a
// data file's would be. The chunk's bytes live as long as this record: the table's names point
// into them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/game_file_cursor.h"
#include "gamedata/shdr.h"
#include "gfx/shader.h"

struct ShaderChunk {
    std::vector<uint8_t> bytes;
    std::unique_ptr<GameFileImage> image;

    ::testing::AssertionResult Load(const std::vector<gamedata::ShaderRecord>& shaders)
    {
        gamedata::Writer w;
        gamedata::WriteShaders(w, shaders);
        bytes = w.Bytes();
        image = std::make_unique<GameFileImage>(bytes.data(), bytes.size());
        GameFileChunk chunk;
        GameFileChunkWalk walk(*image);
        if (!walk.Next(chunk)) return ::testing::AssertionFailure() << "no chunk";
        if (!Shader_LoadChunk(GameFileCursor(*image, chunk))) return ::testing::AssertionFailure() << image->Error();
        return ::testing::AssertionSuccess();
    }
};
