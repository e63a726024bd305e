// The file subsystem's state record: reset, the shutdown step, the temporary folder and the
// command-line parameters.
#include "data/files_state.h"

#include "data/load_save_file.h"
#include "platform/os/os.h"

// Keeps the file subsystem's shared record and empties, closes or queries it. Files_Reset empties
// both tables through Files_ClearTables before dropping the rest, while File_Shutdown goes through
// the binary table alone. The temporary folder survives a reset and is looked up on first request
// if start-up has not done so.
FilesState g_Files;

void Files_ClearTables()
{
    for (BinaryFileSlot& slot : g_Files.binary) {
        delete slot.file;
        // The fresh slot also nulls the deleted pointer, so a second clear deletes nothing.
        slot = BinaryFileSlot{};
    }
    for (TextFileSlot& slot : g_Files.text) {
        delete slot.file;
        slot = TextFileSlot{};
    }
}

void Files_Reset()
{
    Files_ClearTables();
    g_Files.find = FileFindList{};
    g_Files.ini.reset();
    g_Files.bundleRoot.clear();
    g_Files.saveRoot.clear();
    g_Files.bundleReal = ResolvedRoot{};
    g_Files.saveReal = ResolvedRoot{};
    g_Files.readList.clear();
    g_Files.writeList.clear();
    g_Files.sandboxOff = nullptr;
    g_Files.parameters = FileParameterSource{};
    // Takes the default from a temporary record, so the header alone sets it.
    g_Files.zipTotalLimit = FilesState{}.zipTotalLimit;
}

void File_Shutdown()
{
    for (BinaryFileSlot& slot : g_Files.binary) {
        if (slot.open && slot.file) LoadSaveFOpen_Close(slot.file);
        else delete slot.file;
        slot = BinaryFileSlot{};
    }
}

void FileM_InitTempDirectory() { g_Files.tempFolder = OS_GetTempFolder(); }

const std::string& FileM_GetTempDirectory()
{
    if (g_Files.tempFolder.empty()) FileM_InitTempDirectory();
    return g_Files.tempFolder;
}

void Parameter_SetSource(FileParameterSource source) { g_Files.parameters = source; }

int Parameter_Count() { return g_Files.parameters.count ? g_Files.parameters.count() : 0; }

bool Parameter_Get(std::string* out, int index)
{
    const char* text = (g_Files.parameters.at && index >= 0 && index < Parameter_Count()) ? g_Files.parameters.at(index) : nullptr;
    if (!text) return false;
    *out = text;
    return true;
}
