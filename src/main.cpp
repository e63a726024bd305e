#include <cstdio>

int main(int argc, char** argv)
{
    std::printf("Qozo Games Runner v%d.%d(%d)[r%d]\n", 1, 0, 0, 0);
    return 0;
}
