#pragma once
// Object definitions for tests, written with our objects chunk writer and read back through the
// real reader (Object_Load) into a fresh object table.
#include <optional>
#include <string>
#include <vector>

#include "gamedata/objt.h"
#include "world/instances/object_table.h"

using ObjectRecords = std::vector<std::optional<gamedata::ObjectRecord>>;

// A record with a name, a parent index and handlers.
gamedata::ObjectRecord ObjectFixture_Record(const char* name, int32_t parent = -1, std::vector<gamedata::ObjectEventRecord> events = {});

// Empties the object table and loads the records. True when the chunk loaded; otherwise `error`
// (when given) receives the reader's message.
bool ObjectFixture_Load(const ObjectRecords& objects, const GameLoadContext& context = {}, std::string* error = nullptr);
