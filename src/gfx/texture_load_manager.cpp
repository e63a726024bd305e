// The texture-load manager: texture and group loads advanced once per frame.
#include "gfx/texture_load_manager.h"

#include <atomic>

#include "core/mutex.h"

TextureLoadManager* g_pTextureLoadManager = nullptr;

namespace {
Mutex* g_textureLoadMutex = nullptr;
}

Mutex* TextureLoadManager::CreateMutex() { return Mutex::Init(&g_textureLoadMutex, "TextureLoadMutex"); }

Mutex* TextureLoadManager::GetMutex() { return std::atomic_ref<Mutex*>(g_textureLoadMutex).load(std::memory_order_acquire); }

void TextureLoadManager::Init()
{
    CreateMutex();
    initialised_ = true;
}
