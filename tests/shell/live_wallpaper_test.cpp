// The live-wallpaper link: the settings built by wallpaper_set_config and merged from the host,
// and the framing over a real loopback connection to a host played by the test (partial messages,
// bad JSON, lengths out of bounds, the ping cycle).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "core/clock.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/array.h"
#include "core/object.h"
#include "data/json.h"
#include "script/object_model.h"
#include "shell/run.h"
#include "shell/shell_reset.h"
#include "shell/wallpaper_link.h"
#include "support/console_capture.h"
#include "support/script_runtime.h"

namespace live_wallpaper_test {

int64_t g_now = 0;
int64_t FakeNow() { return g_now; }

Value Parse(const char* json)
{
    Value v = Value::Undefined();
    EXPECT_TRUE(JSON_ParseToValue(v.p(), json)) << json;
    return v;
}

// A value as JSON with every struct's members in name order (struct member order is the
// table's, not the order of insertion).
std::string Sorted(const RValue* v)
{
    if (RValue_GetKind(v) == KIND_OBJECT && v->obj) {
        std::map<std::string, std::string> members;
        Struct_ForEachJsonMember(
            v->obj, [](const char* name, const RValue* value, void* user) { (*static_cast<std::map<std::string, std::string>*>(user))[name] = Sorted(value); },
            &members);
        std::string out = "{";
        for (const auto& [name, text] : members) out += (out.size() > 1 ? ",\"" : "\"") + name + "\":" + text;
        return out + "}";
    }
    if (RValue_GetKind(v) == KIND_ARRAY && v->arr) {
        std::string out = "[";
        for (int32_t i = 0; i < v->arr->length; ++i) out += (i ? "," : "") + Sorted(&v->arr->items[i]);
        return out + "]";
    }
    return JSON_Stringify(v, false);
}

std::string SortedText(const std::string& json)
{
    Value v = Value::Undefined();
    if (!JSON_ParseToValue(v.p(), json.c_str())) return "not JSON: " + json;
    return Sorted(v.p());
}

std::string ConfigText()
{
    QZObjectBase* config = Wallpaper_GetConfig();
    if (!config) return "";
    RValue v;
    v.kind = KIND_OBJECT;
    v.flags = 0;
    v.obj = config;
    return Sorted(&v);
}

std::string Framed(const std::string& body)
{
    const auto n = static_cast<uint32_t>(body.size());
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return out + body;
}

// The host program: listens on a free loopback port and takes the link's connection.
class Host {
public:
    Host()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(listener_, 4), 0);
        socklen_t size = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size);
        port = ntohs(a.sin_port);
    }
    ~Host()
    {
        if (peer_ >= 0) ::close(peer_);
        ::close(listener_);
    }
    bool Accept()
    {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 2000) != 1) return false;
        if (peer_ >= 0) ::close(peer_);
        peer_ = ::accept(listener_, nullptr, nullptr);
        return peer_ >= 0;
    }
    void SendRaw(const std::string& bytes) { ASSERT_EQ(::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    void Send(const std::string& body) { SendRaw(Framed(body)); }
    // The bodies of the messages the link wrote, as far as they arrived within a short wait.
    std::vector<std::string> Received()
    {
        std::string bytes;
        char buffer[4096];
        for (;;) {
            pollfd p{peer_, POLLIN, 0};
            if (::poll(&p, 1, 200) != 1) break;
            const ssize_t n = ::recv(peer_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            bytes.append(buffer, static_cast<size_t>(n));
        }
        std::vector<std::string> bodies;
        size_t at = 0;
        while (bytes.size() - at >= 4) {
            uint32_t n = 0;
            for (int i = 0; i < 4; ++i) n |= uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
            if (bytes.size() - at - 4 < n) break;
            bodies.push_back(bytes.substr(at + 4, n));
            at += 4 + n;
        }
        EXPECT_EQ(at, bytes.size()) << "a partial message";
        return bodies;
    }

    uint16_t port = 0;

private:
    int listener_ = -1, peer_ = -1;
};

class WallpaperLinkTest : public ScriptRuntimeTest {
protected:
    void SetUp() override
    {
        ScriptRuntimeTest::SetUp();
        Wallpaper_RegisterBuiltins();
        g_now = 1;
        previous_ = Timer_SetTimeSource(FakeNow);
    }
    void TearDown() override
    {
        Timer_SetTimeSource(previous_);
        Shell_ResetState();
        GC_FullCollect();  // the settings, the messages read and the definitions built
        ScriptRuntimeTest::TearDown();
    }
    // Services the link until the host's bytes have arrived and been handled.
    static void Pump()
    {
        for (int i = 0; i < 50; ++i) {
            NetworkManager_Get()->Process();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The link started in wallpaper mode against the host, with its first connection taken.
    static void StartLink(Host& host)
    {
        Run_SetWallpaperMode(true);
        NetworkManager_Start(host.port);
        ASSERT_TRUE(host.Accept());
        ASSERT_TRUE(NetworkManager_Get()->Connected());
    }

    TimeSource previous_ = nullptr;
};

constexpr const char* kDefinition =
    R"([{"name":"speed","value":2,"label":"Speed"},)"
    R"({"type":"section","name":"colours","children":[{"name":"sky","value":"blue"}]},)"
    R"({"value":3},{"name":"title","value":"dawn"}])";

TEST_F(WallpaperLinkTest, DefinitionBuildsTheConfigurationOutsideWallpaperMode)
{
    Value definition = Parse(kDefinition);
    Call("wallpaper_set_config", {&definition});
    // A value without a name adds nothing; labels stay in the definition text only.
    EXPECT_EQ(ConfigText(), SortedText(R"({"speed":2.0,"colours":{"sky":"blue"},"title":"dawn"})"));

    // A bool value becomes the real 1; a second call replaces everything.
    Value flag = NewStruct();
    Value name = Value::Str("on"), yes = Value::Bool(true);
    flag.v.obj->AddRValue("name", name.p(), RVALUE_FLAGS_MEMBER);
    flag.v.obj->AddRValue("value", yes.p(), RVALUE_FLAGS_MEMBER);
    Value array = Parse("[0]");
    RValue_Assign(&array.v.arr->items[0], flag.p());
    Call("wallpaper_set_config", {&array});
    EXPECT_EQ(ConfigText(), SortedText(R"({"on":1.0})"));

    struct Bad {
        const char* json;
        const char* message;
    };
    const Bad cases[] = {
        {R"({"a":1})", "Error in LiveWallpaper config definition. Expected array."},
        {R"([1])", "Error in LiveWallpaper config definition. Array members should be objects."},
        {R"([{"type":"section","name":"s","children":4}])",
         "Error in LiveWallpaper config definition. Expected array in children property in section."},
        {R"([{"name":"n","value":[1]}])", "Error in LiveWallpaper config definition. Unsupported value of property 'n' of kind '2'."},
    };
    for (const Bad& c : cases) {
        Value bad = Parse(c.json);
        EXPECT_NE(Raised("wallpaper_set_config", {&bad}).find(c.message), std::string::npos) << c.json;
    }
    EXPECT_EQ(ConfigText(), SortedText(R"({"on":1.0})"));  // failed definitions leave the configuration
}

TEST_F(WallpaperLinkTest, HostMessagesMergeAndTheLinkSendsItsSettings)
{
    Host host;
    StartLink(host);
    Value definition = Parse(kDefinition);
    Call("wallpaper_set_config", {&definition});
    std::vector<std::string> sent = host.Received();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(SortedText(sent[0]), SortedText(std::string(R"({"type":"config_definition","value":)") + kDefinition + "}"));
    EXPECT_EQ(SortedText(sent[1]), SortedText(R"({"type":"config","value":{"speed":2.0,"colours":{"sky":"blue"},"title":"dawn"}})"));

    // Numbers arrive as reals (true as 1); sections merge; new names are added.
    host.Send(R"({"type":"config_update","value":{"speed":5,"colours":{"sky":"red"},"extra":true}})");
    Pump();
    EXPECT_EQ(ConfigText(), SortedText(R"({"speed":5.0,"colours":{"sky":"red"},"title":"dawn","extra":1.0})"));
    // A section where the configuration holds a plain value is passed over without a word.
    host.Send(R"({"type":"config_update","value":{"title":{"x":1}}})");
    Pump();
    EXPECT_EQ(ConfigText(), SortedText(R"({"speed":5.0,"colours":{"sky":"red"},"title":"dawn","extra":1.0})"));

    // "connected" without a value sends the definition and the configuration.
    host.Send(R"({"type":"connected"})");
    Pump();
    EXPECT_EQ(host.Received().size(), 2u);
    // "config_reset" brings back the defaults and sends the configuration.
    host.Send(R"({"type":"config_reset"})");
    Pump();
    EXPECT_EQ(ConfigText(), SortedText(R"({"speed":2.0,"colours":{"sky":"blue"},"title":"dawn","extra":1.0})"));
    EXPECT_EQ(host.Received().size(), 1u);
}

TEST_F(WallpaperLinkTest, BadMessagesAreDroppedAndTheGameGoesOn)
{
    Host host;
    StartLink(host);
    Value definition = Parse(kDefinition);
    Call("wallpaper_set_config", {&definition});
    host.Received();

    ConsoleCapture errors(ErrorConsole);
    host.Send("{not json");
    host.Send("[1,2]");
    host.Send(R"({"type":5,"value":{"speed":7}})");
    host.Send(R"({"type":"config_update","value":3})");
    host.Send(R"({"type":"config_update","value":{"speed":[1]}})");
    host.Send("");
    Pump();
    const std::string& text = errors.text();
    EXPECT_NE(text.find("JSON parse error of packet.\n"), std::string::npos);
    EXPECT_NE(text.find("Unsupported structure of packet.\n"), std::string::npos);
    EXPECT_NE(text.find("Error in LiveWallpaper config update. Expected object as argument.\n"), std::string::npos);
    EXPECT_NE(text.find("Unsupported value of property 'speed' of kind '2'."), std::string::npos);
    EXPECT_TRUE(NetworkManager_Get()->Connected());

    // A message split across reads waits for its last byte.
    const std::string whole = Framed(R"({"type":"config_update","value":{"speed":8}})");
    host.SendRaw(whole.substr(0, 3));
    Pump();
    host.SendRaw(whole.substr(3, 20));
    Pump();
    EXPECT_NE(ConfigText().find("\"speed\":2.0"), std::string::npos) << ConfigText();
    host.SendRaw(whole.substr(23));
    Pump();
    EXPECT_NE(ConfigText().find("\"speed\":8.0"), std::string::npos);

    // A length out of bounds drops the connection; the next ping cycle connects again and pings.
    host.SendRaw(std::string("\x71\x11\x01\x00", 4) + "{}");
    Pump();
    EXPECT_FALSE(NetworkManager_Get()->Connected());
    EXPECT_NE(text.find("message length 70001 out of bounds"), std::string::npos);
    g_now = kWallpaperPingInterval - 1;
    NetworkManager_Get()->Process();
    EXPECT_FALSE(NetworkManager_Get()->Connected());
    g_now = kWallpaperPingInterval;
    NetworkManager_Get()->Process();
    ASSERT_TRUE(host.Accept());
    EXPECT_TRUE(NetworkManager_Get()->Connected());
    const std::vector<std::string> ping = host.Received();
    ASSERT_EQ(ping.size(), 1u);
    EXPECT_EQ(ping[0], R"({"type": "ping"})");
}

TEST_F(WallpaperLinkTest, NoHostLeavesTheLinkDisconnected)
{
    uint16_t port = 0;
    {
        Host gone;  // nobody listens on its port once it closes
        port = gone.port;
    }
    ConsoleCapture errors(ErrorConsole);
    Run_SetWallpaperMode(true);
    NetworkManager manager;
    manager.port = port;
    EXPECT_EQ(manager.Send("{}", 2), -1);
    g_now = kWallpaperPingInterval;
    manager.Process();  // a refused connect, or a failed ping on a connect still in progress
    manager.Process();
    EXPECT_FALSE(manager.Connected());
    EXPECT_NE(errors.text().find("Connecting to 127.0.0.1:"), std::string::npos);
}

}  // namespace live_wallpaper_test
