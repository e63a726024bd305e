// Holds the tests' precompiled header, which every test target reuses.
