// Comma-separated text files read into ds grids.
#include "data/csv_grid.h"

#include <string>
#include <string_view>
#include <vector>

#include "core/ref_string.h"
#include "data/ds.h"
#include "data/ds_builtins.h"
#include "data/ds_grid.h"
#include "data/file_paths.h"

namespace {

// The cells of one line, handed to store(column, text) in order.
template <class Store>
void SplitLine(std::string_view line, Store store)
{
    std::string cell;
    int32_t column = 0;
    bool inQuotes = false, afterSeparator = false, pendingQuote = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ',' && !inQuotes) {
            store(column++, cell);
            cell.clear();
            afterSeparator = true;
            continue;
        }
        if (c == '"') {
            const bool closes = inQuotes && (i + 1 == line.size() || line[i + 1] == ',');
            if (closes) {
                inQuotes = false;
            } else if (i == 0 || afterSeparator) {
                inQuotes = true;
            } else if (pendingQuote) {
                cell += '"';  // the second of a doubled quote
                pendingQuote = false;
            } else {
                pendingQuote = true;
            }
        } else {
            cell += c;
        }
        afterSeparator = false;
    }
    store(column, cell);
}

}  // namespace

int32_t CSV_LoadToGrid(const char* name)
{
    std::string bytes;
    if (LoadSave_SaveFileExists(name)) {
        if (!LoadSave_ReadSaveFile(name, &bytes)) return -1;
    } else if (!File_ExistsInGameFolder(name) || !LoadSave_ReadBundleFile(name, &bytes)) {
        return -1;
    }
    const std::string_view text(bytes.c_str());  // up to the first 0 byte
    std::vector<std::string_view> lines;
    size_t start = std::string_view::npos;
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size() || text[i] == '\r' || text[i] == '\n';
        if (!end && start == std::string_view::npos) start = i;
        if (end && start != std::string_view::npos) {
            lines.push_back(text.substr(start, i - start));
            start = std::string_view::npos;
        }
    }
    if (lines.empty()) return -1;
    int32_t columns = 0;
    SplitLine(lines[0], [&columns](int32_t column, const std::string&) { columns = column + 1; });
    DsMutexLock lock;
    const int32_t index = DsGrid_Create(columns, static_cast<int32_t>(lines.size()));
    CDS_Grid* grid = g_DS.grids.Find(index);
    for (size_t row = 0; row < lines.size(); ++row) {
        SplitLine(lines[row], [grid, row](int32_t column, const std::string& cell) {
            if (RValue* v = grid->Cell(column, static_cast<int32_t>(row))) RValue_SetString(v, cell.c_str());
        });
    }
    return index;
}
