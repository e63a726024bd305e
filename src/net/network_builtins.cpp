// The network_ built-ins: sockets and servers in the socket table, connects, sends, name
// resolution and the configuration.
#include <cstring>

#include "core/ref_string.h"
#include "core/rvalue.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "net/qz_server.h"
#include "net/qz_socket.h"
#include "net/reliable_udp.h"
#include "net/socket_table.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"

namespace {

void Real(RValue& result, double x) { RValue_FromReal(&result, x); }

bool IsWebSocket(int32_t kind) { return kind == SOCKET_WS || kind == SOCKET_WSS; }

// The bytes of a buffer for a send of `size`: null for an unknown buffer or a size outside it.
const uint8_t* SendBytes(int32_t buffer, int32_t size)
{
    // A size equal to the buffer's passes: for a 16-byte buffer 16 is accepted, while 17 and -1
    // give null. The pointer goes straight into the buffer's own store, so it holds only as long
    // as the buffer is neither resized nor deleted.
    IBuffer* b = Buffer_Get(buffer);
    if (!b || size < 0 || size > b->size) return nullptr;
    return b->data;
}

// The socket (argument 0), the bytes of the buffer (argument 1) and the size (argument 2) of a send;
// false for a bad index, an unknown buffer or a size outside it.
bool SendTarget(int argc, RValue* args, qzSocket** socket, const uint8_t** bytes, int32_t* size)
{
    *socket = Socket_FromIndex(Arg_GetInt32(argc, args, 0));
    *size = Arg_GetInt32(argc, args, 2);
    *bytes = SendBytes(Arg_GetInt32(argc, args, 1), *size);
    // Both lookups must have succeeded. Callers take g_Net.mutex before calling and keep it
    // through the send, so the socket found here stays the one in the table.
    return *socket && *bytes;
}

// Reserves a table slot first and builds the socket second, so a full table leaves nothing to
// clean up. The returned index is the script's handle for the socket; -1 means none was made.
int32_t CreateSocket(int32_t kind, bool osSocketNow)
{
    if (kind == SOCKET_BLUETOOTH) {
        Error_Report("Error: Bluetooth not yet implemented");
        return -1;
    }
    // F_NetworkCreateSocketExt already holds this mutex when it calls here, so the lock has to be
    // one that its own thread can take again.
    MutexLock lock(g_Net.mutex);
    const int32_t index = Socket_AllocateSlot();
    if (index < 0) {
        Error_Report("Cannot allocate any more sockets");
        return -1;
    }
    auto* socket = new qzSocket(kind);
    socket->tableIndex = index;
    // qzSocket::ProcessStream reads nothing into an empty receive buffer, so the buffer is sized
    // before the socket enters the table.
    socket->SetReceiveBuffer(kSocketReceiveBuffer);
    g_Net.table[static_cast<size_t>(index)].socket = socket;
    // A stream socket left without an OS socket here gets one in qzSocket::Connect, which opens it
    // on demand. A UDP socket has to be ready for sending without any connect, so it is opened at
    // once.
    if (osSocketNow || kind == SOCKET_UDP || kind == SOCKET_STREAM_DGRAM4 || kind == SOCKET_STREAM_DGRAM5) socket->OpenSocket();
    return index;
}

// The socket of a connect built-in's entry: null for an index outside the table, a free entry or
// a server.
qzSocket* ConnectTarget(int32_t index)
{
    if (index < 0 || index >= kSocketTableSize) return nullptr;
    const SocketTableEntry& e = g_Net.table[static_cast<size_t>(index)];
    return e.inUse ? e.socket : nullptr;
}

// The common body of the four connect built-ins: handshake asks for the runner handshake, async
// starts the connect without waiting for it, and raw lets a plain blocking connect go directly to
// the socket.
int32_t Connect(int argc, RValue* args, bool handshake, bool async, bool raw)
{
    const int32_t index = Arg_GetInt32(argc, args, 0);
    if (index < 0) {
        Error_Report("Illegal socket index");
        return -1;
    }
    const char* host = Arg_GetString(argc, args, 1);
    const int32_t port = Arg_GetInt32(argc, args, 2);
    MutexLock lock(g_Net.mutex);
    Network_Startup();
    qzSocket* socket = ConnectTarget(index);
    // A negative index is reported above; one that is past the table, free or a server's gives -1
    // without a message.
    if (!socket) return -1;
    // The async flag is global and scripts can set it through network_set_config, so it is forced
    // for this one connect and put back afterwards, whatever the result.
    const bool before = g_Net.asyncConnect;
    // The flag is raised but not lowered: with option 1 of network_set_config on, the blocking
    // built-ins start their connects asynchronously too.
    if (async) g_Net.asyncConnect = true;
    int32_t r;
    // WebSocket kinds and async connects go through ConnectWrap even when raw is set; the
    // handshake argument then tells it that no runner handshake is wanted.
    if (raw && !IsWebSocket(socket->kind) && !async) r = socket->Connect(host, port);
    else r = socket->ConnectWrap(host, port, handshake);
    g_Net.asyncConnect = before;
    // An async connect answers with the socket's index once it has started: for index 5, a result
    // of 0 becomes 5. A blocking connect passes its own result on, which is 0 for a successful
    // direct connect.
    if (async) return r >= 0 ? index : -1;
    return r;
}

void F_NetworkCreateSocket(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Network_Startup();
    Real(result, CreateSocket(Arg_GetInt32(argc, args, 0), false));
}

void F_NetworkCreateSocketExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Network_Startup();
    const int32_t kind = Arg_GetInt32(argc, args, 0);
    const int32_t port = Arg_GetInt32(argc, args, 1);
    // Held from the creation to the end of the bind, so other holders of the mutex do not meet a
    // socket that is in the table but not yet bound.
    MutexLock lock(g_Net.mutex);
    const int32_t index = CreateSocket(kind, true);
    // A SOCKET_STREAM_LATE socket is opened but not bound, and its port argument goes unused.
    if (index >= 0 && kind != SOCKET_STREAM_LATE) {
        qzSocket* socket = g_Net.table[static_cast<size_t>(index)].socket;
        // IP 0 binds on every local interface. The cast keeps the low 16 bits of the port, so
        // 65537 would bind port 1.
        if (socket->Bind(SocketAddress{0, static_cast<uint16_t>(port)}) != 0) {
            // Gives the slot back, as the script receives -1 and would have no index to destroy
            // the socket with.
            FreeSocket(index);
            Real(result, -1);
            return;
        }
    }
    Real(result, index);
}

void F_NetworkCreateServer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Real(result, Network_CreateServer(Arg_GetInt32(argc, args, 0), Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2), false));
}

// The raw flag makes the server treat clients as connected without the greeting and the proof that
// follow it.
void F_NetworkCreateServerRaw(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Real(result, Network_CreateServer(Arg_GetInt32(argc, args, 0), Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2), true));
}

// The connects with the runner handshake take exactly three arguments.
void ConnectWithHandshake(RValue& result, int argc, RValue* args, bool async)
{
    if (argc != 3) {
        Error_Report("Illegal argument count");
        Real(result, -1);
        return;
    }
    Real(result, Connect(argc, args, true, async, false));
}

void F_NetworkConnect(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { ConnectWithHandshake(result, argc, args, false); }

void F_NetworkConnectRaw(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Real(result, Connect(argc, args, false, false, true));
}

void F_NetworkConnectAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { ConnectWithHandshake(result, argc, args, true); }

// Being async, this connect goes through ConnectWrap in spite of its raw flag, with the handshake
// turned off.
void F_NetworkConnectRawAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Real(result, Connect(argc, args, false, true, true));
}

void F_NetworkSendPacket(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    MutexLock lock(g_Net.mutex);
    qzSocket* socket;
    const uint8_t* bytes;
    int32_t size;
    if (!SendTarget(argc, args, &socket, &bytes, &size)) {
        Real(result, -1);
        return;
    }
    // A WebSocket carries the 12-byte header and the bytes together in one binary frame and
    // answers with the payload size. The plain path answers with what was written, header
    // included: 10 bytes sent in full give 10 on a WebSocket and 22 otherwise.
    Real(result, IsWebSocket(socket->kind) ? socket->SendWebSocket(bytes, size, true, false) : socket->SendPacket(bytes, size));
}

void F_NetworkSendRaw(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The fourth argument is optional. Bit 1 asks for a binary message and bit 2 for a text
    // message, so 3 contradicts itself and anything above 3 is unknown.
    const uint32_t options = argc > 3 ? Arg_GetUint32(argc, args, 3) : 0;
    if (options == 3) {
        Error_Report("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
        Real(result, -1);
        return;
    }
    if (options > 3) {
        Error_Report("network_send_raw() - Invalid 'options' parameter");
        Real(result, -1);
        return;
    }
    MutexLock lock(g_Net.mutex);
    qzSocket* socket;
    const uint8_t* bytes;
    int32_t size;
    if (!SendTarget(argc, args, &socket, &bytes, &size)) {
        Real(result, -1);
        return;
    }
    if (IsWebSocket(socket->kind)) {
        // Binary is the default: options 0 and 1 send the same kind of frame, and bit 2 alone
        // switches to text.
        Real(result, socket->SendWebSocket(bytes, size, false, (options & 2) != 0));
        return;
    }
    // A misplaced option is reported but does not stop the send; the bytes still go out below,
    // without any header.
    if (options & 1) Error_Report("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
    else if (options & 2) Error_Report("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
    Real(result, socket->Write(bytes, size));
}

void F_NetworkSendBroadcast(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Network_Startup();
    const int32_t size = Arg_GetInt32(argc, args, 3);
    const uint8_t* bytes = SendBytes(Arg_GetInt32(argc, args, 2), size);
    // SendBytes gives null both for an unknown buffer and for a size outside it. This second
    // lookup tells them apart, so the unknown buffer gets a message while a bad size just returns
    // -1.
    if (!Buffer_Get(Arg_GetInt32(argc, args, 2))) {
        Error_Report("Illegal Buffer ID");
        Real(result, -1);
        return;
    }
    MutexLock lock(g_Net.mutex);
    qzSocket* socket = Socket_FromIndex(Arg_GetInt32(argc, args, 0));
    if (!socket || !bytes) {
        Real(result, -1);
        return;
    }
    const int64_t r = socket->SendBroadcast(Arg_GetInt32(argc, args, 1), bytes, size);
    // SendBroadcast answers 0 when everything was sent, which becomes the size for the script; its
    // negative codes pass through unchanged.
    Real(result, r >= 0 ? size : static_cast<double>(r));
}

// The arguments are the socket, host, port, buffer and size. With framed set, the 12-byte packet
// header goes in front of the bytes.
void SendUdp(RValue& result, int argc, RValue* args, bool framed)
{
    const int32_t size = Arg_GetInt32(argc, args, 4);
    const uint8_t* bytes = SendBytes(Arg_GetInt32(argc, args, 3), size);
    if (!bytes) {
        Real(result, -1);
        return;
    }
    Real(result, Network_SendUdpBytes(Arg_GetInt32(argc, args, 0), Arg_GetString(argc, args, 1), Arg_GetInt32(argc, args, 2), bytes,
                                      size, framed));
}

void F_NetworkSendUdp(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { SendUdp(result, argc, args, true); }
void F_NetworkSendUdpRaw(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { SendUdp(result, argc, args, false); }

void F_NetworkResolve(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Network_Startup();
    SocketAddress a;
    char text[16] = "";
    if (Socket_Resolve(Arg_GetString(argc, args, 0), &a) == 0) SocketAddress_Text(a.ip, text);
    RValue_SetString(&result, text);
}

void F_NetworkDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args) { FreeSocket(Arg_GetInt32(argc, args, 0)); }

void F_NetworkSetTimeout(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    MutexLock lock(g_Net.mutex);
    qzSocket* socket = Socket_FromIndex(Arg_GetInt32(argc, args, 0));
    Real(result, socket ? socket->SetTimeouts(Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2)) : 0);
}

void F_NetworkSetConfig(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t option = Arg_GetInt32(argc, args, 0);
    // The answer is set before the switch, so the cases that simply return answer 0. Option 4 and
    // an unknown option overwrite it.
    Real(result, 0);
    MutexLock lock(g_Net.mutex);
    // Options 2 to 5 name a socket in argument 1, while options 0 and 1 hold their value there.
    // The lookup is therefore a lambda that runs only in the cases that need it; it gives null for
    // an index outside the table or a free entry.
    auto entry = [&]() -> SocketTableEntry* {
        const int32_t index = Arg_GetInt32(argc, args, 1);
        if (index < 0 || index >= kSocketTableSize || !g_Net.table[static_cast<size_t>(index)].inUse) return nullptr;
        return &g_Net.table[static_cast<size_t>(index)];
    };
    switch (option) {
    case 0:
        // This is the wait of a blocking qzSocket::Connect; an async connect returns before it
        // would be used.
        g_Net.connectTimeout = Arg_GetInt32(argc, args, 1);
        return;
    case 1:
        g_Net.asyncConnect = Arg_GetBool(argc, args, 1);
        return;
    case 2:
    case 3:
        if (SocketTableEntry* e = entry()) {
            // Options 2 and 3 share this case: 2 turns reliable UDP on, 3 turns it off.
            // ProcessDatagrams reads the flag for each datagram, so a change takes effect with the
            // next one.
            if (e->server) Error_Report(option == 2 ? "unable to enable reliable UDP on a server it must be a socket"
                                                    : "unable to disable reliable UDP on a server it must be a socket");
            else if (e->socket) e->socket->reliableUdp = option == 2;
        }
        return;
    case 4:
        // A server is reached through its listening socket here, unlike in options 2, 3 and 5,
        // which refuse servers. Any error code is reduced to -1.
        if (SocketTableEntry* e = entry())
            if (qzSocket* s = e->socket ? e->socket : (e->server ? e->server->listening : nullptr)) Real(result, s->SetHardClose() == 0 ? 0 : -1);
        return;
    case 5:
        if (SocketTableEntry* e = entry()) {
            if (e->server) Error_Report("unable to set WS Protocol on a server it must be a socket");
            else if (e->socket) e->socket->subprotocol = Arg_GetString(argc, args, 2);
        }
        return;
    default:
        Error_Report("network_set_config : unknown parameter");
        Real(result, -1);
        return;
    }
}

}  // namespace

void Network_Init()
{
    {
        // The inner block releases the mutex before the built-ins are registered.
        MutexLock lock(g_Net.mutex);
        g_Net.table.fill(SocketTableEntry{});
    }
    // A count of -1 stands for a varying number of arguments: network_send_raw has an optional
    // fourth, and network_set_config reads two or three depending on its option.
    static const BuiltinRow kRows[] = {
        {"network_create_socket", F_NetworkCreateSocket, 1},
        {"network_create_socket_ext", F_NetworkCreateSocketExt, 2},
        {"network_create_server", F_NetworkCreateServer, 3},
        {"network_create_server_raw", F_NetworkCreateServerRaw, 3},
        {"network_connect", F_NetworkConnect, 3},
        {"network_connect_raw", F_NetworkConnectRaw, 3},
        {"network_connect_async", F_NetworkConnectAsync, 3},
        {"network_connect_raw_async", F_NetworkConnectRawAsync, 3},
        {"network_send_packet", F_NetworkSendPacket, 3},
        {"network_send_raw", F_NetworkSendRaw, -1},
        {"network_send_broadcast", F_NetworkSendBroadcast, 4},
        {"network_send_udp", F_NetworkSendUdp, 5},
        {"network_send_udp_raw", F_NetworkSendUdpRaw, 5},
        {"network_resolve", F_NetworkResolve, 1},
        {"network_destroy", F_NetworkDestroy, 1},
        {"network_set_timeout", F_NetworkSetTimeout, 3},
        {"network_set_config", F_NetworkSetConfig, -1},
    };
    Code_Function_AddRows(kRows);
}
