// The running program allocates from the memory manager's pools: start-up switches them on. Alone
// in its file, so that the process has not switched them on before the run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/bucket.h"
#include "core/memory_manager.h"
#include "gamedata/samples.h"
#include "shell/startup.h"
#include "support/console_capture.h"

namespace startup_memory_test {

// True when a small request of the memory manager is served by a pool cell.
bool SmallRequestsComeFromThePools()
{
    void* p = MemoryManager_Alloc(24, __FILE__, __LINE__, false);
    const bool pooled = CBucket_Lookup(p) != nullptr;
    EXPECT_NE(pooled, MemoryManager_IsAllocated(p));  // a pool cell is no heap block, and the reverse
    MemoryManager_Free(p);
    return pooled;
}

TEST(StartupMemory, StartUpSwitchesThePoolsOnBeforeTheGameLoads)
{
    ASSERT_FALSE(SmallRequestsComeFromThePools()) << "the pools are on before start-up";

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("orv_startup_memory_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string game = (dir / "game.win").string();
    const std::vector<uint8_t> bytes = gamedata::OneRoomGame();
    std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    ConsoleCapture release(ReleaseConsole);
    const char* argv[] = {"orvandel", "-game", game.c_str(), "-headless"};
    EXPECT_EQ(Runner_Main(4, argv), 0);
    std::filesystem::remove_all(dir);

    EXPECT_TRUE(SmallRequestsComeFromThePools());
    // The game's own allocations took pool cells: the pools hold blocks with cells given back.
    EXPECT_GT(MemoryManager_GetPoolBytes(), 0);
}

}  // namespace startup_memory_test
