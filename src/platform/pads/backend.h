#pragma once
// The contract between the pads front (pads.cpp) and its back ends. Private to src/platform.
#include <memory>
#include <string>
#include <vector>

#include "platform/pads/pads.h"

class PadsBackend {
public:
    virtual ~PadsBackend() = default;
    virtual PadsBackendKind Kind() const = 0;

    virtual bool Update() = 0;
    virtual bool GetState(int user, PadState* state) = 0;
    virtual bool GetKind(int user, int32_t* kind) = 0;
    virtual void SetVibration(int user, uint16_t left, uint16_t right) = 0;
    virtual void ListJoysticks(std::vector<PadJoystickInfo>* out) = 0;
    virtual bool ReadJoystick(int32_t id, PadJoystickState* state) = 0;
};

std::unique_ptr<PadsBackend> PadsBackend_CreateNull();
std::unique_ptr<PadsBackend> PadsBackend_CreateScripted();
// Null when SDL's game controller interface cannot start; `why` then says why.
std::unique_ptr<PadsBackend> PadsBackend_CreateSdl(std::string* why);
// The open back end, or null.
PadsBackend* Pads_CurrentBackend();
