#pragma once
// Asynchronous buffer saves and loads in groups. Each request names a file and a buffer; a group
// (buffer_async_group_begin .. buffer_async_group_end, or a single request outside one, which forms
// the group "default") becomes one request context of the request list (data/request_context.h).
// The next asynchronous stage does the group's work on the main thread and runs the Async
// Save-Load event (72) with "id", "status" (1 when every file succeeded, else 0) and "error" (0).
//
// Saves copy the bytes when asked and write them into the save area's folder named after the
// group. Loads look for "<group>/<name>", then the bare name, in the save area first and the
// bundle second, and copy what they read into the buffer at the request's offset (buffer_grow
// grows); a buffer with a pending load is referenced, so buffer_delete refuses it until its event
// ran. A group holds saves or loads, never both, and its loads come all from the save area or all
// from the bundle.
#include <cstdint>
#include <string>
#include <vector>

struct HTTP_REQ_CONTEXT;

// One file of a group.
struct BufferAsyncRequest {
    int32_t buffer = -1;
    std::string name;
    std::vector<uint8_t> bytes;  // saves: the bytes taken at the call
    int32_t size = -1;           // saves: the byte count; loads: bytes to take, -1 for all
    int32_t offset = 0;          // loads: where they go; saves: where they came from
};

// Makes the group's context (at the head of the request list) from requests in list order (newest
// first); its id, or -1 for a load group that mixes bundle and save-area files (reported; its
// buffers are released). Both pending lists are emptied.
int32_t BufferAsync_Submit(bool isSave, std::vector<BufferAsyncRequest> requests, const char* groupName, bool fromGroup);
// The context's step: the group's files, once; then the context is done.
void BufferAsync_Process(HTTP_REQ_CONTEXT* context);
// The context's event routine: the loads' buffers released, the event map; 72.
int32_t BufferAsync_OnComplete(HTTP_REQ_CONTEXT* context, void* user, int32_t* map);

// The group state (open group, pending requests, options) back to its start; pending loads release
// their buffers.
void BufferAsync_Reset();
// The value of the "accountindex" option (-1 after every buffer_async_group_end).
int32_t BufferAsync_AccountIndex();

// Registers buffer_save_async, buffer_load_async and the buffer_async_group_* built-ins.
void BufferAsync_RegisterBuiltins();
