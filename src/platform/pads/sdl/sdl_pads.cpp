// The SDL2 pads back end: devices SDL can map as game controllers are the standard pads, turned
// into the standard layout; every other joystick is a raw joystick read axis by axis.
//
// The back end reads device state by polling and never through SDL's event queue: joystick and
// controller events are switched off, so that nothing piles up in a queue nobody reads (the null
// window pumps no SDL events), and Pads_Update asks SDL to read the devices and look for new ones.
#include <SDL2/SDL.h>

#include <algorithm>

#include "core/console.h"
#include "platform/pads/backend.h"

namespace {

// Controller buttons and their bits in the standard layout (the guide button has none).
struct ButtonBit {
    SDL_GameControllerButton button;
    uint16_t bit;
};
constexpr ButtonBit kButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_BUTTON_DPAD_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_BUTTON_DPAD_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_BUTTON_DPAD_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_BUTTON_DPAD_RIGHT},
    {SDL_CONTROLLER_BUTTON_START, PAD_BUTTON_START},
    {SDL_CONTROLLER_BUTTON_BACK, PAD_BUTTON_BACK},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, PAD_BUTTON_LEFT_THUMB},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, PAD_BUTTON_RIGHT_THUMB},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PAD_BUTTON_LEFT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PAD_BUTTON_RIGHT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_A, PAD_BUTTON_A},
    {SDL_CONTROLLER_BUTTON_B, PAD_BUTTON_B},
    {SDL_CONTROLLER_BUTTON_X, PAD_BUTTON_X},
    {SDL_CONTROLLER_BUTTON_Y, PAD_BUTTON_Y},
};

int32_t KindOf(SDL_JoystickType type)
{
    switch (type) {
        case SDL_JOYSTICK_TYPE_GAMECONTROLLER: return PAD_KIND_GAMEPAD;
        case SDL_JOYSTICK_TYPE_WHEEL: return PAD_KIND_WHEEL;
        case SDL_JOYSTICK_TYPE_ARCADE_STICK: return PAD_KIND_ARCADE_STICK;
        case SDL_JOYSTICK_TYPE_FLIGHT_STICK: return PAD_KIND_FLIGHT_STICK;
        case SDL_JOYSTICK_TYPE_DANCE_PAD: return PAD_KIND_DANCE_PAD;
        case SDL_JOYSTICK_TYPE_GUITAR: return PAD_KIND_GUITAR;
        case SDL_JOYSTICK_TYPE_DRUM_KIT: return PAD_KIND_DRUM_KIT;
        case SDL_JOYSTICK_TYPE_ARCADE_PAD: return PAD_KIND_ARCADE_PAD;
        default: return PAD_KIND_UNKNOWN;
    }
}

// SDL's thumb Y points down; the standard layout's points up.
int16_t Up(int16_t v) { return static_cast<int16_t>(std::min(-static_cast<int32_t>(v), 32767)); }

uint8_t TriggerByte(int16_t v) { return static_cast<uint8_t>(std::max<int32_t>(v, 0) * 255 / 32767); }

// A rumble lasts this long unless it is sent again; a running one is sent again well before.
constexpr Uint32 kRumbleMs = 2000;
constexpr Uint32 kRumbleRefreshMs = 1000;
// How often an idle back end (no device open) looks for new devices.
constexpr Uint64 kIdleLookMs = 250;

class SdlPads final : public PadsBackend {
public:
    SdlPads()
    {
        SDL_JoystickEventState(SDL_IGNORE);
        SDL_GameControllerEventState(SDL_IGNORE);
        Refresh();
    }

    ~SdlPads() override
    {
        for (User& u : users_) Close(u);
        for (Stick& s : sticks_) SDL_JoystickClose(s.joystick);
        sticks_.clear();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    PadsBackendKind Kind() const override { return PadsBackendKind::kSdl; }

    bool Update() override
    {
        // With no device open the update only looks for new ones, a poll of the device monitor:
        // done every so often rather than every step (a pad plugged in is noticed soon enough),
        // and at once when SDL already counts a device more or less.
        const bool anyOpen = !sticks_.empty() || std::any_of(std::begin(users_), std::end(users_), [](const User& u) { return u.pad; });
        const Uint64 now = SDL_GetTicks64();
        if (!anyOpen && now - lookedAt_ < kIdleLookMs && SDL_NumJoysticks() == static_cast<int>(seen_.size())) return false;
        lookedAt_ = now;
        SDL_GameControllerUpdate();  // reads the open devices and finds new and removed ones
        if (!DeviceSetChanged()) return false;
        Refresh();
        return true;
    }

    bool GetState(int user, PadState* state) override
    {
        SDL_GameController* pad = users_[user].pad;
        if (!pad || !SDL_GameControllerGetAttached(pad)) return false;
        for (const ButtonBit& b : kButtons)
            if (SDL_GameControllerGetButton(pad, b.button)) state->buttons |= b.bit;
        state->leftTrigger = TriggerByte(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
        state->rightTrigger = TriggerByte(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        state->thumbLX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        state->thumbLY = Up(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
        state->thumbRX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
        state->thumbRY = Up(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY));
        return true;
    }

    bool GetKind(int user, int32_t* kind) override
    {
        SDL_GameController* pad = users_[user].pad;
        if (!pad) return false;
        *kind = KindOf(SDL_JoystickGetType(SDL_GameControllerGetJoystick(pad)));
        return true;
    }

    void SetVibration(int user, uint16_t left, uint16_t right) override
    {
        User& u = users_[user];
        if (!u.pad) return;
        const Uint32 now = SDL_GetTicks();
        const bool changed = left != u.left || right != u.right;
        const bool running = (left | right) != 0;
        if (!changed && !(running && now - u.sentAt >= kRumbleRefreshMs)) return;
        SDL_GameControllerRumble(u.pad, left, right, running ? kRumbleMs : 0);
        u.left = left;
        u.right = right;
        u.sentAt = now;
    }

    void ListJoysticks(std::vector<PadJoystickInfo>* out) override
    {
        for (const Stick& s : sticks_) out->push_back(s.info);
    }

    bool ReadJoystick(int32_t id, PadJoystickState* state) override
    {
        auto it = std::find_if(sticks_.begin(), sticks_.end(), [id](const Stick& s) { return s.info.id == id; });
        if (it == sticks_.end() || !SDL_JoystickGetAttached(it->joystick)) return false;
        SDL_Joystick* j = it->joystick;
        const int axes = std::min(it->info.axisCount, kPadJoystickAxes);
        for (int i = 0; i < axes; ++i) state->axes[i] = std::max(SDL_JoystickGetAxis(j, i) * 1000 / 32767, -1000);
        for (int i = 0; i < 2 && i < axes; ++i) state->position[i] = static_cast<uint16_t>(SDL_JoystickGetAxis(j, i) + 32768);
        for (uint32_t& hat : state->hats) hat = PAD_HAT_CENTRED;
        const int hats = std::min(it->info.hatCount, kPadJoystickHats);
        for (int i = 0; i < hats; ++i) state->hats[i] = Pads_HatAngle(SDL_JoystickGetHat(j, i));
        const int buttons = std::min(it->info.buttonCount, kPadJoystickButtons);
        for (int i = 0; i < buttons; ++i) state->buttons[i] = SDL_JoystickGetButton(j, i) ? 0x80 : 0;
        return true;
    }

private:
    struct User {
        SDL_GameController* pad = nullptr;
        SDL_JoystickID id = -1;
        uint16_t left = 0, right = 0;
        Uint32 sentAt = 0;
    };
    struct Stick {
        SDL_Joystick* joystick;
        PadJoystickInfo info;
    };

    static void Close(User& u)
    {
        if (u.pad) SDL_GameControllerClose(u.pad);
        u = User{};
    }

    bool DeviceSetChanged()
    {
        const int n = SDL_NumJoysticks();
        bool changed = n != static_cast<int>(seen_.size());
        seen_.resize(static_cast<size_t>(std::max(n, 0)));
        for (int i = 0; i < n; ++i) {
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            changed = changed || seen_[static_cast<size_t>(i)] != id;
            seen_[static_cast<size_t>(i)] = id;
        }
        return changed;
    }

    bool Known(SDL_JoystickID id) const
    {
        for (const User& u : users_)
            if (u.pad && u.id == id) return true;
        return std::any_of(sticks_.begin(), sticks_.end(), [id](const Stick& s) { return s.info.id == id; });
    }

    // Lets go of devices that are gone and opens the ones that arrived: mappable ones take the
    // lowest free user slot (none left: they are not served), the others join the raw list.
    void Refresh()
    {
        for (User& u : users_)
            if (u.pad && !SDL_GameControllerGetAttached(u.pad)) Close(u);
        std::erase_if(sticks_, [](const Stick& s) {
            if (SDL_JoystickGetAttached(s.joystick)) return false;
            SDL_JoystickClose(s.joystick);
            return true;
        });
        const int n = SDL_NumJoysticks();
        for (int i = 0; i < n; ++i) {
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            if (id < 0 || Known(id)) continue;
            if (SDL_IsGameController(i)) OpenPad(i, id);
            else OpenStick(i, id);
        }
        DeviceSetChanged();
    }

    void OpenPad(int index, SDL_JoystickID id)
    {
        auto free = std::find_if(std::begin(users_), std::end(users_), [](const User& u) { return u.pad == nullptr; });
        if (free == std::end(users_)) return;
        SDL_GameController* pad = SDL_GameControllerOpen(index);
        if (!pad) {
            ErrorConsole->Output("Game pad %d could not be opened: %s\n", index, SDL_GetError());
            return;
        }
        *free = User{pad, id};
    }

    void OpenStick(int index, SDL_JoystickID id)
    {
        SDL_Joystick* j = SDL_JoystickOpen(index);
        if (!j) {
            ErrorConsole->Output("Joystick %d could not be opened: %s\n", index, SDL_GetError());
            return;
        }
        Stick s{j, {}};
        s.info.id = id;
        SDL_JoystickGUID guid = SDL_JoystickGetGUID(j);
        // The mapping form leaves out the name checksum SDL keeps in bytes 2 and 3.
        guid.data[2] = guid.data[3] = 0;
        std::copy(std::begin(guid.data), std::end(guid.data), s.info.guid);
        const char* name = SDL_JoystickName(j);
        const char* path = SDL_JoystickPath(j);
        s.info.name = name ? name : "";
        s.info.instanceName = path ? path : s.info.name;
        s.info.axisCount = std::max(SDL_JoystickNumAxes(j), 0);
        s.info.buttonCount = std::max(SDL_JoystickNumButtons(j), 0);
        s.info.hatCount = std::max(SDL_JoystickNumHats(j), 0);
        sticks_.push_back(std::move(s));
    }

    User users_[kPadUsers];
    std::vector<Stick> sticks_;
    std::vector<SDL_JoystickID> seen_;
    Uint64 lookedAt_ = 0;
};

}  // namespace

std::unique_ptr<PadsBackend> PadsBackend_CreateSdl(std::string* why)
{
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        if (why) *why = SDL_GetError();
        return nullptr;
    }
    return std::make_unique<SdlPads>();
}
