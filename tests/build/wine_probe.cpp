// Prints its arguments one per line in brackets and exits with the number given as the first argument,
// so check_wine_run.cmake can see what scripts/wine-run passes through.
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    std::printf("argc=%d\n", argc);
    for (int i = 1; i < argc; ++i)
        std::printf("[%s]\n", argv[i]);
    return argc > 1 ? std::atoi(argv[1]) : 0;
}
