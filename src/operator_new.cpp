// Global operator new and delete for the runner executable: every heap request of the program goes
// through the memory manager. Linked only into the executable, and only in builds without
// sanitizers, which need to see the system allocator.
// (Filled in by the memory manager.)
