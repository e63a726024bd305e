// Holds the libraries' precompiled header, which every library of src/ reuses.
