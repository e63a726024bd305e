#pragma once
// The texture-load manager: runs texture, group and image loads as small requests advanced once per
// frame, with file reads and decodes on job threads. Start-up makes and initialises it.
class Mutex;

class TextureLoadManager {
public:
    // Creates the "TextureLoadMutex" (once per process) and marks the manager initialised.
    void Init();
    bool IsInitialised() const { return initialised_; }

    // Creates the "TextureLoadMutex" unless it exists; returns it.
    static Mutex* CreateMutex();
    // The "TextureLoadMutex", or null before the first CreateMutex.
    static Mutex* GetMutex();

private:
    bool initialised_ = false;
};

// The process's texture-load manager, made by the start-up sequence.
extern TextureLoadManager* g_pTextureLoadManager;
