#pragma once
// The ini entries compiled game code calls directly, without the built-in table: the same as
// ini_open, ini_read_real and ini_write_real on the one open ini file.
//
// ini_open with a non-empty name writes out and frees the open file (as ini_close does) and opens
// the named one (save area first, then bundle; a missing file opens empty and creates nothing until
// it is changed and closed). Reads and writes without an open file report "Trying to read from
// undefined INI file" / "Trying to write to undefined INI file"; ini_read_real then gives the
// default. ini_write_real stores the number as "%f" text; ini_read_real reads a value's leading
// number as strtod does (0 when there is none).
void Ini_Open(const char* name);
double Ini_ReadReal(const char* section, const char* key, double defaultValue);
void Ini_WriteReal(const char* section, const char* key, double value);
