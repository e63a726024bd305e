// The layer check's program: links every object of one library with only the layers below it.
int main() { return 0; }
