// The texture-load manager's start-up.
#include "gfx/texture_load_manager.h"

#include <gtest/gtest.h>

#include "core/mutex.h"

namespace texture_load_manager_test {

// Checks that Init marks the manager it is called on, and that the mutex is shared: a second
// manager's Init and a direct CreateMutex both leave the first pointer in place.
TEST(TextureLoadManager, InitMarksTheManagerAndMakesItsMutexOnce)
{
    TextureLoadManager first;
    EXPECT_FALSE(first.IsInitialised());
    first.Init();
    EXPECT_TRUE(first.IsInitialised());
    Mutex* m = TextureLoadManager::GetMutex();
    ASSERT_NE(m, nullptr);

    TextureLoadManager second;
    second.Init();
    EXPECT_EQ(TextureLoadManager::GetMutex(), m);
    EXPECT_EQ(TextureLoadManager::CreateMutex(), m);
    MutexLock lock(m);
}

}  // namespace texture_load_manager_test
